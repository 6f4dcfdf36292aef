// The Linux inhibitor: a systemd-logind "block" lock over the system bus.
#include "common/PowerInhibitor.h"

#if JUCE_LINUX

 #include "common/Diagnostics.h"

 #include <systemd/sd-bus.h>

 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <unistd.h>

namespace
{
    // The bound of the one call: a logind that hangs must not hold up the update.
    constexpr std::uint64_t callTimeoutUs = 3 * 1000 * 1000;

    // A colon-separated list, the form logind's Inhibit call takes.
    constexpr const char* what = "sleep:idle:shutdown:handle-lid-switch:handle-suspend-key:handle-hibernate-key";

    // Owns one descriptor, which is the lock. A failure in the constructor is reported, not
    // thrown, and leaves fd negative, so the object still exists but holds nothing.
    class LogindInhibitor : public PowerInhibitor
    {
    public:
        explicit LogindInhibitor (const juce::String& why)
        {
            // The bus is needed only to fetch the lock and is closed before the constructor ends.
            sd_bus* bus = nullptr;

            if (const int r = sd_bus_open_system (&bus); r < 0)
            {
                // sd-bus returns negative errno values, hence the sign change.
                report ("the system bus can't be reached", std::strerror (-r));
                return;
            }

            sd_bus_set_method_call_timeout (bus, callTimeoutUs);

            // Both start empty, so the clean-up below works whichever step failed.
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            int r = sd_bus_call_method (bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager", "Inhibit", &error, &reply,
                                        "ssss", what, "Reflashor", why.toRawUTF8(), "block");
            int lockFd = -1;

            // Each step runs only if the one before succeeded. The descriptor is duplicated
            // because the reply closes its own when released; the copy is numbered 3 or higher,
            // clear of the standard streams, and closes on exec, so a started program can't keep
            // the lock alive.
            if (r < 0)
                report ("logind refused the inhibitor lock", error.message != nullptr ? error.message : std::strerror (-r));
            else if ((r = sd_bus_message_read (reply, "h", &lockFd)) < 0)
                report ("logind's answer held no lock", std::strerror (-r));
            else if ((fd = fcntl (lockFd, F_DUPFD_CLOEXEC, 3)) < 0) // the message owns lockFd
                report ("the inhibitor lock can't be kept", std::strerror (errno));

            // Only after the copy is made; the lock outlives the reply and the bus through fd.
            sd_bus_message_unref (reply);
            sd_bus_error_free (&error);
            sd_bus_flush_close_unref (bus);
        }

        ~LogindInhibitor() override
        {
            // Closing the descriptor is what releases logind's lock.
            if (fd >= 0)
                ::close (fd);
        }

        bool isHeld() const override { return fd >= 0; }

    private:
        static void report (const juce::String& what, const juce::String& why)
        {
            Diagnostics::write ("sleep and shutdown are not held off during the update: " + what + " (" + why + ")");
        }

        int fd = -1;
    };
}

std::unique_ptr<PowerInhibitor> PowerInhibitor::createNative (const juce::String& why, juce::Component*)
{
    return std::make_unique<LogindInhibitor> (why);
}

#endif
