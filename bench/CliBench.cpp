// reflashor-cli as a process: (a) how quickly --version answers, with a display
// named that does not exist, so any attempt to open it would show as a failure;
// (b) a whole update through the command line's code path against the paced
// virtual M-Deck, the upload phase's wall time from the device's own record, to
// set beside uploadPacedWall (the same protocol driven as the window drives it).
#ifndef _WIN32
#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace
{
    /** Runs the program to its end; its exit code, or -1. */
    int runCli (const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
    {
        std::vector<std::string> env { "DISPLAY=:9999", "PATH=/usr/bin:/bin" };
        env.insert (env.end(), extraEnvironment.begin(), extraEnvironment.end());

        std::vector<std::string> args { REFLASHOR_CLI_PATH };
        args.insert (args.end(), arguments.begin(), arguments.end());

        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back (a.data());
        for (auto& e : env)
            envp.push_back (e.data());
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t pid = 0;
        const auto started = ::posix_spawn (&pid, REFLASHOR_CLI_PATH, &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);

        int status = 0;
        if (! started || ::waitpid (pid, &status, 0) != pid || ! WIFEXITED (status))
            return -1;

        return WEXITSTATUS (status);
    }

    void cliVersion (benchmark::State& state)
    {
        for (auto _ : state)
            if (runCli ({ "--version" }, {}) != 0)
                state.SkipWithError ("reflashor-cli --version failed");
    }

    void cliUpdatePacedUploadWall (benchmark::State& state)
    {
        const auto folder = juce::File ("/dev/shm").isDirectory() ? juce::File ("/dev/shm") : juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto log = folder.getNonexistentChildFile ("reflashor-cli-bench", ".log", false);

        for (auto _ : state)
        {
            log.deleteFile();
            // Paced as a full-speed device; the burn stages' clock runs fast, since they are not measured.
            const auto code = runCli ({ "update", "--yes", "--quiet" },
                                      { "REFLASHOR_DEVICE=virtual", "REFLASHOR_DEVICE_PART1_BURN_MS=0", "REFLASHOR_PROTOCOL_SPEED=50",
                                        "REFLASHOR_DEVICE_LOCK_KEY=bench", "REFLASHOR_DEVICE_LOG=" + log.getFullPathName().toStdString() });

            // Upload start (command 00) to upload end (command 04), from the device's record.
            double start = -1, end = -1;
            for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            {
                const auto tokens = juce::StringArray::fromTokens (line, " ", {});
                if (tokens.size() > 9 && tokens[9] == "00" && start < 0)
                    start = tokens[0].getDoubleValue();
                if (tokens.size() > 9 && tokens[9] == "04")
                    end = tokens[0].getDoubleValue();
            }

            if (code != 0 || start < 0 || end < 0)
            {
                state.SkipWithError ("the update did not complete");
                break;
            }

            state.SetIterationTime ((end - start) / 1000.0);
            state.counters["upload_wall_ms"] = end - start;
            state.counters["vs_bus_limit_pct"] = ((end - start) / (20852.0 + 100.0) - 1.0) * 100.0;
        }

        log.deleteFile();
        log.getSiblingFile (log.getFileName() + ".image").deleteFile();
    }
}

BENCHMARK (cliVersion)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (cliUpdatePacedUploadWall)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
#endif
