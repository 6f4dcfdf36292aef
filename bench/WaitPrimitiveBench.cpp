// The wait primitives under the paced upload, alone: how long a 1 ms wait
// really takes and how fine the clocks are. The virtual M-Deck paces its
// reports with a condition variable's timed wait on the steady clock, the
// protocol sleeps with juce::Thread, and its time-outs read the millisecond
// counter (timeGetTime on Windows); a wait that returns late makes every
// paced report late, so these figures bound the paced upload's.
#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr auto oneMs = std::chrono::milliseconds (1);

    /** Times each wait; the iteration time is the wait's real length, and the
        counters give how late it returned on average and at worst.
    */
    template <typename Wait>
    void timeWaits (benchmark::State& state, Wait&& wait)
    {
        double lateTotalUs = 0.0, lateMaxUs = 0.0;

        for (auto _ : state)
        {
            const auto start = Clock::now();
            wait();
            const std::chrono::duration<double> took = Clock::now() - start;
            state.SetIterationTime (took.count());

            const auto lateUs = took.count() * 1.0e6 - 1000.0;
            lateTotalUs += lateUs;
            lateMaxUs = std::max (lateMaxUs, lateUs);
        }

        state.counters["late_us_mean"] = lateTotalUs / (double) state.iterations();
        state.counters["late_us_max"] = lateMaxUs;
    }

    void conditionVariableWaitUntil1ms (benchmark::State& state)
    {
        std::mutex lock;
        std::condition_variable changed;

        timeWaits (state, [&]
        {
            std::unique_lock<std::mutex> l (lock);
            const auto due = Clock::now() + oneMs;

            // As the virtual device does: wait again when woken before it is due.
            while (Clock::now() < due)
                changed.wait_until (l, due);
        });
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
        as a program sees it (the mean and largest step, in µs).
    */
    template <typename Read>
    void timeClockSteps (benchmark::State& state, Read&& read)
    {
        double stepTotalUs = 0.0, stepMaxUs = 0.0;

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
            stepTotalUs += step.count();
            stepMaxUs = std::max (stepMaxUs, step.count());
        }

        state.counters["step_us_mean"] = stepTotalUs / (double) state.iterations();
        state.counters["step_us_max"] = stepMaxUs;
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
BENCHMARK (juceThreadSleep1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (stdSleepFor1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
#if JUCE_WINDOWS
BENCHMARK (windowsSleep1)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (waitForSingleObject1ms)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (1000);
#endif
BENCHMARK (millisecondCounterStep)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (200);
BENCHMARK (steadyClockStep)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (10000);
