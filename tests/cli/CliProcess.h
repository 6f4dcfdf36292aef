#pragma once

// reflashor-cli run as a user runs it: a child process with its own
// environment (the virtual M-Deck set up through it, no display), its standard
// output and error captured in files, and its end seen as it is.
#ifndef _WIN32
#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace CliTest
{
    /** A folder of its own for one test's files, deleted at the end. In memory
        where there is a memory file system: the virtual device flushes its log to
        disk after every message, which a disk makes slow.
    */
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        static juce::File base()
        {
            const juce::File shm ("/dev/shm");
            return shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        }

        const juce::File folder { base().getNonexistentChildFile ("reflashor-cli-test", "", false) };
    };

    /** Waits for the condition, with a generous bound; true once it holds. */
    inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return condition();

            juce::Thread::sleep (5);
        }

        return true;
    }

    class Process
    {
    public:
        /** The environment starts as the test's own without DISPLAY, with the
            virtual device chosen; entries here replace or add variables, and an
            empty value removes one.
        */
        Process (const TempFolder& folder, std::map<std::string, std::string> variables)
            : out (folder.folder.getNonexistentChildFile ("stdout", ".txt", false)),
              err (folder.folder.getNonexistentChildFile ("stderr", ".txt", false))
        {
            std::map<std::string, std::string> env { { "REFLASHOR_DEVICE", "virtual" } };

            for (char** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                const auto equals = entry.find ('=');

                if (equals != std::string::npos)
                    env.emplace (entry.substr (0, equals), entry.substr (equals + 1));
            }

            env.erase ("DISPLAY");
            env.erase ("NO_COLOR");

            // The virtual product's lock is machine-wide: tests that run at the
            // same time must not meet there, the processes of one test may.
            env["REFLASHOR_DEVICE_LOCK_KEY"] = folder.folder.getFileName().toStdString();

            // The update log in the test's folder (state/reflashor/reflashor.log).
            env["XDG_STATE_HOME"] = folder.file ("state").getFullPathName().toStdString();

            for (const auto& [name, value] : variables)
            {
                if (value.empty())
                    env.erase (name);
                else
                    env[name] = value;
            }

            for (const auto& [name, value] : env)
                environment.push_back (name + "=" + value);
        }

        ~Process()
        {
            if (isRunning())
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
            }
        }

        /** Starts the program with these arguments (and standard input from the
            file, if given); another program may stand in for reflashor-cli.
        */
        bool start (const juce::StringArray& arguments, const juce::File& input = {}, const char* program = REFLASHOR_CLI_PATH)
        {
            std::vector<std::string> argStrings { program };

            for (const auto& a : arguments)
                argStrings.push_back (a.toStdString());

            std::vector<char*> argv, envp;

            for (auto& a : argStrings)
                argv.push_back (a.data());
            for (auto& e : environment)
                envp.push_back (e.data());

            argv.push_back (nullptr);
            envp.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 0, input == juce::File() ? "/dev/null" : input.getFullPathName().toRawUTF8(), O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 1, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen (&actions, 2, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

            const auto result = ::posix_spawn (&pid, program, &actions, nullptr, argv.data(), envp.data());
            posix_spawn_file_actions_destroy (&actions);
            ended = false;
            return result == 0;
        }

        bool isRunning()
        {
            if (pid > 0 && ! ended && ::waitpid (pid, &status, WNOHANG) == pid)
                ended = true;

            return pid > 0 && ! ended;
        }

        /** The exit code once it has ended within the bound; -1 for a signal or a time-out. */
        int finish (int timeoutMs = 120000)
        {
            if (! waitFor ([this]
                           { return ! isRunning(); },
                           timeoutMs))
                return -1;

            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        void signal (int number) { ::kill (pid, number); }

        juce::String output() const { return out.loadFileAsString(); }
        juce::String errors() const { return err.loadFileAsString(); }

        /** Runs the program to its end; the exit code. */
        int run (const juce::StringArray& arguments, const juce::File& input = {})
        {
            return start (arguments, input) ? finish() : -1;
        }

    private:
        std::vector<std::string> environment;
        juce::File out, err;
        pid_t pid = 0;
        int status = 0;
        bool ended = false;
    };

    /** The lines of a text, without empty ones. */
    inline juce::StringArray linesOf (const juce::String& text)
    {
        auto lines = juce::StringArray::fromLines (text);
        lines.removeEmptyStrings();
        return lines;
    }

    /** Every line of --json output parsed; a line that isn't a JSON object fails the test. */
    inline std::vector<juce::var> parseJsonLines (const juce::String& text, juce::String& problem)
    {
        std::vector<juce::var> events;

        for (const auto& line : linesOf (text))
        {
            juce::var event;

            if (juce::JSON::parse (line, event).failed() || ! event.isObject())
                problem << "not a JSON object: " << line << "\n";
            else
                events.push_back (event);
        }

        return events;
    }

    /** The messages in a virtual M-Deck's log ("time length hex bytes" a line), as bytes. */
    inline std::vector<std::vector<std::uint8_t>> loggedMessages (const juce::File& log)
    {
        std::vector<std::vector<std::uint8_t>> messages;

        for (const auto& line : linesOf (log.loadFileAsString()))
        {
            auto tokens = juce::StringArray::fromTokens (line, " ", {});
            std::vector<std::uint8_t> bytes;

            for (int i = 2; i < tokens.size(); ++i)
                bytes.push_back ((std::uint8_t) tokens[i].getHexValue32());

            messages.push_back (bytes);
        }

        return messages;
    }
}
#endif
