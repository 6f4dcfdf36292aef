#include "interfaces/hid/linux/ReportWriter.h"

#include "interfaces/hid/linux/FileDescriptor.h"
#include "interfaces/hid/linux/WakeUpEvent.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

struct ReportWriter::Shared
{
    enum class State
    {
        idle,      ///< nothing in flight (also once an end has been reported)
        queued,    ///< handed over, not yet taken by the thread
        writing,   ///< the thread is on it
        completed, ///< went out; not yet reported
        failed     ///< ended without going out; not yet reported
    };

    Shared (FileDescriptor nodeCopy, int reportLength)
        : node (std::move (nodeCopy)), report ((std::size_t) reportLength) {}

    bool isInFlight() const { return state == State::queued || state == State::writing; }

    /** Runs the write of report to its end, with lock held except around the system calls. */
    State writeReport (std::unique_lock<std::mutex>& lock);

    const FileDescriptor node;
    const WakeUpEvent wake;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::uint8_t> report;
    State state = State::idle;
    bool cancelled = false;
    bool insideWrite = false; ///< in write(), where nothing can interrupt it
};

ReportWriter::Shared::State ReportWriter::Shared::writeReport (std::unique_lock<std::mutex>& held)
{
    for (;;)
    {
        if (cancelled)
            return State::failed;

        insideWrite = true;
        held.unlock();
        const auto written = ::write (node.get(), report.data(), report.size());
        const int error = errno;
        held.lock();
        insideWrite = false;

        if (written == (ssize_t) report.size())
            return State::completed;

        if (written >= 0 || (error != EINTR && error != EAGAIN && error != EWOULDBLOCK))
            return State::failed; // hidraw: ENODEV once unplugged, ETIMEDOUT when the device takes nothing

        if (error == EINTR)
            continue;

        held.unlock();
        const auto events = wake.pollBeside (node.get(), POLLOUT, -1);
        held.lock();

        if ((events & WakeUpEvent::troubleEvents) != 0)
            return State::failed;
    }
}

//==============================================================================
std::unique_ptr<ReportWriter> ReportWriter::create (int node, int reportLength, Failure* failure)
{
    const auto fail = [failure] (const char* call, int error) -> std::unique_ptr<ReportWriter>
    {
        if (failure != nullptr)
            *failure = { call, error };

        return nullptr;
    };

    if (reportLength <= 0)
        return fail ("a report length of 0", EINVAL);

    FileDescriptor nodeCopy (::fcntl (node, F_DUPFD_CLOEXEC, 0));

    if (! nodeCopy.isValid())
        return fail ("dup", errno);

    auto state = std::make_shared<Shared> (std::move (nodeCopy), reportLength);

    if (! state->wake.isValid())
        return fail ("eventfd", state->wake.getError());

    try
    {
        return std::unique_ptr<ReportWriter> (new ReportWriter (std::move (state)));
    }
    catch (const std::system_error& e)
    {
        return fail ("pthread_create", e.code().value()); // no thread to be had
    }
}

ReportWriter::ReportWriter (std::shared_ptr<Shared> state)
    : shared (std::move (state)),
      thread (run, shared)
{
    pthread_setname_np (thread.native_handle(), "HID writer");
}

ReportWriter::~ReportWriter()
{
    // Anywhere but inside write() the thread sees the cancel at once.
    if (cancelAndTellIfInsideWrite())
        joinWhenEnded (std::move (thread), shared);
    else
        thread.join();
}

//==============================================================================
ReportWriter::Transfer ReportWriter::start (const std::uint8_t* report)
{
    {
        const std::lock_guard<std::mutex> lock (shared->lock);

        if (shared->cancelled || shared->state != Shared::State::idle)
            return Transfer::failed;

        std::copy (report, report + shared->report.size(), shared->report.begin());
        shared->state = Shared::State::queued;
    }

    shared->changed.notify_all();
    return Transfer::pending;
}

ReportWriter::Transfer ReportWriter::wait (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (shared->lock);

    const bool ended = shared->changed.wait_for (lock, std::chrono::milliseconds (std::max (0, timeoutMs)),
                                                 [this] { return shared->cancelled || ! shared->isInFlight(); });

    if (! ended)
        return Transfer::pending;

    const auto outcome = std::exchange (shared->state, Shared::State::idle);
    return outcome == Shared::State::completed && ! shared->cancelled ? Transfer::completed : Transfer::failed;
}

void ReportWriter::cancel()
{
    cancelAndTellIfInsideWrite();
}

bool ReportWriter::cancelAndTellIfInsideWrite()
{
    bool insideWrite = false;

    {
        const std::lock_guard<std::mutex> lock (shared->lock);
        shared->cancelled = true;
        insideWrite = shared->insideWrite;

        if (shared->isInFlight())
            shared->state = Shared::State::failed;
    }

    shared->changed.notify_all();
    shared->wake.signal();
    return insideWrite;
}

//==============================================================================
void ReportWriter::run (const std::shared_ptr<Shared>& state)
{
    auto& s = *state;
    std::unique_lock<std::mutex> lock (s.lock);

    for (;;)
    {
        s.changed.wait (lock, [&s] { return s.cancelled || s.state == Shared::State::queued; });

        if (s.cancelled)
            break;

        s.state = Shared::State::writing;
        const auto outcome = s.writeReport (lock);

        if (s.state == Shared::State::writing) // else cancel() has failed it meanwhile
            s.state = outcome;

        lock.unlock();
        s.changed.notify_all();
        lock.lock();
    }
}

void ReportWriter::joinWhenEnded (std::thread thread, std::shared_ptr<Shared> state)
{
    // Threads still writing when their writer went; none is left running when
    // the process ends.
    struct Unfinished
    {
        ~Unfinished()
        {
            for (auto& writer : writers)
                writer.first.join();
        }

        std::mutex lock;

        // The thread holds the state until it ends, so an expired one has ended;
        // the state (with its descriptors) isn't kept alive here.
        std::vector<std::pair<std::thread, std::weak_ptr<Shared>>> writers;
    };

    static Unfinished unfinished;
    const std::lock_guard<std::mutex> lock (unfinished.lock);
    auto& writers = unfinished.writers;

    // Those that have ended by now are joined, so the list stays short.
    for (auto i = writers.begin(); i != writers.end();)
    {
        if (i->second.expired())
        {
            i->first.join();
            i = writers.erase (i);
        }
        else
        {
            ++i;
        }
    }

    writers.emplace_back (std::move (thread), std::move (state));
}
