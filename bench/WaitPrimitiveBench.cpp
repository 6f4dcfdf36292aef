// The wait primitives under the paced upload, alone: how long a 1 ms wait
// really takes and how fine the clocks are. The virtual M-Deck paces its
// reports with NativeTiming's timed wait on a condition variable (the C++
// library's own wait, except on Windows, where it comes back late), the
// protocol sleeps with juce::Thread, and its time-outs read the millisecond
// counter (timeGetTime on Windows); a wait that returns late makes every
// paced report late, so these figures set a floor under the paced upload's.
#include "common/NativeTiming.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr auto oneMs = std::chrono::milliseconds (1);

    /** Mean, median and largest of the samples, as counters named prefix_mean etc.
        The median holds when the shared machine takes the core away now and then.
    */
    void reportSamples (benchmark::State& state, const std::string& prefix, std::vector<double>& samples)
    {
        if (samples.empty())
            return;

        double total = 0.0;

        for (auto s : samples)
            total += s;

        std::sort (samples.begin(), samples.end());
        state.counters[prefix + "_mean"] = total / (double) samples.size();
        state.counters[prefix + "_median"] = samples[samples.size() / 2];
        state.counters[prefix + "_max"] = samples.back();
    }

    /** Times each wait; the iteration time is the wait's real length, and the
        counters give how late it returned (µs).
    */
    template <typename Wait>
    void timeWaits (benchmark::State& state, Wait&& wait)
    {
        std::vector<double> lateUs;
        lateUs.reserve ((size_t) state.max_iterations);

        for (auto _ : state)
        {
            const auto start = Clock::now();
            wait();
            const std::chrono::duration<double> took = Clock::now() - start;
            state.SetIterationTime (took.count());

            lateUs.push_back (took.count() * 1.0e6 - 1000.0);
        }

        reportSamples (state, "late_us", lateUs);
    }

    /** 1 ms waits on a condition variable that nobody notifies, as the virtual
        device waits: again when woken before it is due.
    */
    template <typename WaitUntil>
    void timeConditionVariableWaits (benchmark::State& state, WaitUntil&& waitUntil)
    {
        std::mutex lock;
        std::condition_variable changed;

        timeWaits (state, [&]
        {
            std::unique_lock<std::mutex> l (lock);
            const auto due = Clock::now() + oneMs;

            while (Clock::now() < due)
                waitUntil (changed, l, due);
        });
    }

    void conditionVariableWaitUntil1ms (benchmark::State& state)
    {
        timeConditionVariableWaits (state, [] (std::condition_variable& changed, std::unique_lock<std::mutex>& l, Clock::time_point due)
        {
            changed.wait_until (l, due);
        });
    }

    void nativeTimingWaitUntil1ms (benchmark::State& state)
    {
        timeConditionVariableWaits (state, NativeTiming::waitUntil);
    }

    void juceThreadSleep1ms (benchmark::State& state)
    {
        timeWaits (state, [] { juce::Thread::sleep (1); });
    }

    void stdSleepFor1ms (benchmark::State& state)
    {
        timeWaits (state, [] { std::this_thread::sleep_for (oneMs); });
    }

   #if JUCE_WINDOWS
    void windowsSleep1 (benchmark::State& state)
    {
        timeWaits (state, [] { Sleep (1); });
    }

    void waitForSingleObject1ms (benchmark::State& state)
    {
        const auto event = CreateEventW (nullptr, FALSE, FALSE, nullptr);
        timeWaits (state, [event] { WaitForSingleObject (event, 1); });
        CloseHandle (event);
    }
   #endif

    /** How far apart successive distinct readings of a clock are: its resolution
        as a program sees it (µs). A spinning reader that loses its core sees a longer step: take the median.
    */
    template <typename Read>
    void timeClockSteps (benchmark::State& state, Read&& read)
    {
        std::vector<double> stepUs;
        stepUs.reserve ((size_t) state.max_iterations);

        for (auto _ : state)
        {
            // Line up on a change of the reading, then time until the next one.
            auto previous = read(), current = previous;

            while ((current = read()) == previous) {}

            const auto start = Clock::now();
            previous = current;

            while ((current = read()) == previous) {}

            const std::chrono::duration<double, std::micro> step = Clock::now() - start;
            state.SetIterationTime (step.count() / 1.0e6);
            stepUs.push_back (step.count());
        }

        reportSamples (state, "step_us", stepUs);
    }

    void millisecondCounterStep (benchmark::State& state)
    {
        timeClockSteps (state, [] { return juce::Time::getMillisecondCounter(); });
    }

    void steadyClockStep (benchmark::State& state)
    {
        timeClockSteps (state, [] { return Clock::now(); });
    }
}

BENCHMARK (conditionVariableWaitUntil1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (nativeTimingWaitUntil1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (juceThreadSleep1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (stdSleepFor1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
#if JUCE_WINDOWS
BENCHMARK (windowsSleep1)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (waitForSingleObject1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
#endif
BENCHMARK (millisecondCounterStep)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (200);
BENCHMARK (steadyClockStep)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (10000);
