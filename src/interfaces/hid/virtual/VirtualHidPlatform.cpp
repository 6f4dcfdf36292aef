/*
 * Keeps virtual peripherals in a list by enumeration index, opens handles on them by device path
 * and tells a listener of arrivals and removals. Plugging in makes a fresh path, enumeration hands
 * the paths out and opening looks the peripheral up by path, so a path from before an unplugging
 * finds nothing. One mutex guards the list, the plug count and the last open failure; the listener
 * has its own, shared with the queued notifications, and the two are never held together. A
 * factory function builds a platform from environment variables and plugs its devices in at once
 * or after a delay.
 */
#include "interfaces/hid/virtual/VirtualHidPlatform.h"
#include "interfaces/hid/virtual/VirtualHidDevice.h"
#include "interfaces/hid/virtual/VirtualMDeck.h"

#include <juce_events/juce_events.h>

#include <algorithm>

VirtualHidPlatform::VirtualHidPlatform() = default;

// Clearing the back-pointer first makes a delayed plug-in that is still waiting find no platform.
// The pointer has no lock, so a platform with such a plug-in pending must be destroyed on the
// message thread, where the timer fires.
VirtualHidPlatform::~VirtualHidPlatform()
{
    *self = nullptr;
    // Also raises the listener serial, so notifications already queued are dropped when they run.
    setListener (nullptr);

    // The handles that are still open stay usable until their owners drop them;
    // the peripherals count as unplugged from now on.
    const std::lock_guard<std::mutex> l (lock);

    for (auto& entry : entries)
        if (entry.peripheral != nullptr)
            entry.peripheral->unplugged();
}

//==============================================================================
int VirtualHidPlatform::plugIn (std::shared_ptr<VirtualHidPeripheral> peripheral, int index)
{
    jassert (peripheral != nullptr);

    {
        const std::lock_guard<std::mutex> l (lock);

        if (index < 0)
        {
            // Takes the first gap: with 0 and 2 occupied this stops at 1; with 0 to 2 occupied it
            // stops at 3 and the list grows below.
            index = 0;

            while (index < (int) entries.size() && entries[(size_t) index].peripheral != nullptr)
                ++index;
        }

        // An index past the end leaves gaps before it: 5 on an empty list makes six entries, 0 to
        // 4 without a peripheral.
        if (index >= (int) entries.size())
            entries.resize ((size_t) index + 1);

        auto& entry = entries[(size_t) index];

        if (entry.peripheral != nullptr)
            return -1;

        // The count rises with every plug-in on any index, so plugging in at 0, unplugging and
        // plugging in again gives virtual-hid/0/1 and then virtual-hid/0/2.
        entry.path = "virtual-hid/" + juce::String (index) + "/" + juce::String (++plugCount);
        entry.peripheral = std::move (peripheral);
    }

    // Posted only after the block has released the lock, which keeps this mutex and the notifier's
    // from nesting.
    post (true);
    return index;
}

bool VirtualHidPlatform::unplug (int index)
{
    // Declared outside the locked block so that, if this is the last reference, the peripheral is
    // destroyed after the lock is released.
    std::shared_ptr<VirtualHidPeripheral> removed;

    {
        const std::lock_guard<std::mutex> l (lock);

        if (index < 0 || index >= (int) entries.size() || entries[(size_t) index].peripheral == nullptr)
            return false;

        auto& entry = entries[(size_t) index];
        removed = std::move (entry.peripheral);
        // Empties the path too but keeps the slot, so the peripherals after it keep their indices.
        entry = {};
        // Runs under the lock that open() holds throughout, so no handle is being made on the
        // peripheral meanwhile.
        removed->unplugged();
    }

    post (false);
    return true;
}

// The search has its own locked block because the other overload takes the same non-recursive
// mutex. A peripheral that isn't found leaves -1, which that overload answers with false; one
// plugged in at two indices loses the higher.
bool VirtualHidPlatform::unplug (const VirtualHidPeripheral& peripheral)
{
    int index = -1;

    {
        const std::lock_guard<std::mutex> l (lock);

        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].peripheral.get() == &peripheral)
                index = (int) i;
    }

    return unplug (index);
}

//==============================================================================
std::vector<juce::String> VirtualHidPlatform::enumerateDevicePaths()
{
    const std::lock_guard<std::mutex> l (lock);
    std::vector<juce::String> paths;
    paths.reserve (entries.size());

    for (const auto& entry : entries)
        paths.push_back (entry.path);

    // Gaps in the middle stay as empty strings, so a position in the result is the enumeration
    // index; only those at the end go. A path at 0 with gaps at 1 and 2 gives one element.
    while (! paths.empty() && paths.back().isEmpty())
        paths.pop_back();

    return paths;
}

// Checks in order that the path exists, that no refusal is set and that the system-wide lock can
// be had. A successful open leaves the last failure as it was, so that is meaningful only straight
// after a null result.
std::unique_ptr<HidDevice> VirtualHidPlatform::open (const juce::String& devicePath)
{
    const std::lock_guard<std::mutex> l (lock);
    const auto peripheral = findPeripheral (devicePath);
    const auto subject = devicePath.isNotEmpty() ? devicePath : juce::String ("an empty device path");
    using Kind = DeviceProblem::Kind;

    const auto fail = [&] (Kind kind, const char* call, const char* text, const juce::String& whatToDo = {})
    {
        lastOpenFailure = DeviceProblem::make (kind, call, subject, text, whatToDo);
        return nullptr;
    };

    if (peripheral == nullptr)
        return fail (Kind::other, "open", "no such device");

    // The faults a real backend meets, in its words.
    switch (peripheral->getOpenRefusal())
    {
        case Kind::none:        break;
        case Kind::permission:  return fail (Kind::permission, "open", "Permission denied", DeviceProblem::permissionWhatToDoLinux());
        case Kind::inUse:       return fail (Kind::inUse, "lock", "held by another updater", DeviceProblem::inUseWhatToDo());
        case Kind::descriptor:  return fail (Kind::descriptor, "read identifiers", "the device gave no answer");
        // Has no wording of its own here and shares the general error. The switch has no default:
        // a kind added without a case would let the open go on.
        case Kind::reportSizes:
        case Kind::other:       return fail (Kind::other, "open", "Input/output error");
    }

    // Passes to the handle on success; on the failing return below it is destroyed here.
    std::unique_ptr<SystemWideLock> productLock;

    if (const auto lockName = peripheral->getSystemLockName(); lockName.isNotEmpty())
    {
        productLock = std::make_unique<SystemWideLock> (lockName);

        if (! productLock->isHeld())
        {
            // A lock that failed for another reason than a holder elsewhere is reported as a
            // general problem, without advice on what to do.
            const auto inUse = productLock->isHeldElsewhere();
            lastOpenFailure = DeviceProblem::make (inUse ? Kind::inUse : Kind::other, "lock", subject,
                                                   productLock->getFailure(), inUse ? DeviceProblem::inUseWhatToDo() : juce::String());
            return nullptr;
        }
    }

    return std::make_unique<VirtualHidDevice> (peripheral, std::move (productLock));
}

DeviceProblem VirtualHidPlatform::getLastOpenFailure() const
{
    const std::lock_guard<std::mutex> l (lock);
    return lastOpenFailure;
}

// Ignores any open refusal, so a device that can't be opened can still be identified. On failure
// the two output arguments stay untouched.
bool VirtualHidPlatform::getIdentifiersWithoutOpening (const juce::String& devicePath, std::uint16_t& vendorId, std::uint16_t& productId)
{
    const std::lock_guard<std::mutex> l (lock);
    const auto peripheral = findPeripheral (devicePath);

    if (peripheral == nullptr)
        return false;

    vendorId = peripheral->getVendorId();
    productId = peripheral->getProductId();
    return true;
}

std::shared_ptr<VirtualHidPeripheral> VirtualHidPlatform::findPeripheral (const juce::String& devicePath) const
{
    // Gaps have an empty path, so the null check keeps an empty device path from matching one.
    for (const auto& entry : entries)
        if (entry.peripheral != nullptr && entry.path == devicePath)
            return entry.peripheral;

    return nullptr;
}

void VirtualHidPlatform::setListener (Listener* newListener)
{
    const std::lock_guard<std::mutex> l (notifier->lock);
    notifier->listener = newListener;
    // A serial is compared instead of the pointer because setting the same listener again, or
    // another at the same address, would look unchanged.
    ++notifier->listenerSerial;
}

void VirtualHidPlatform::post (bool arrival)
{
    std::uint32_t serial;

    {
        const std::lock_guard<std::mutex> l (notifier->lock);

        if (notifier->listener == nullptr)
            return;

        serial = notifier->listenerSerial;
    }

    // A notification goes only to the listener that was set when it was posted.
    juce::MessageManager::callAsync ([n = notifier, serial, arrival]
    {
        Listener* listener = nullptr;

        {
            // The lock is released before the listener is called, so the listener may call
            // setListener() or plug devices in and out from its callback without blocking on this
            // mutex.
            const std::lock_guard<std::mutex> l (n->lock);

            if (n->listenerSerial == serial)
                listener = n->listener;
        }

        if (listener == nullptr)
            return;

        if (arrival)
            listener->hidDeviceArrived();
        else
            listener->hidDeviceRemoved();
    });
}

//==============================================================================
std::unique_ptr<HidPlatform> VirtualHidPlatform::createFromEnvironment()
{
    const auto variable = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };

    VirtualMDeck::Options options;
    // Only the exact text "off" turns pacing off; an unset variable leaves it on.
    options.paced = variable ("REFLASHOR_DEVICE_PACING") != "off";
    options.part1BurnMs = 3000; // well before the updater's first status request

    // Text that isn't a number reads as 0 and negative values are raised to 0, so both end the
    // burn at once.
    if (const auto burnMs = variable ("REFLASHOR_DEVICE_PART1_BURN_MS"); burnMs.isNotEmpty())
        options.part1BurnMs = juce::jmax (0, burnMs.getIntValue());

    const auto logPath = variable ("REFLASHOR_DEVICE_LOG");

    // REFLASHOR_DEVICE_FAULT shows the updater's other states: "unplugged" starts
    // with nothing plugged in, "no-reply" makes the device ignore status requests,
    // "no-permission" and "in-use" make opening it fail for those reasons.
    const auto fault = variable ("REFLASHOR_DEVICE_FAULT");

    auto platform = std::make_unique<VirtualHidPlatform>();

    // Returns before any deck or neighbour is made, so the count, neighbour and delay variables
    // have no effect with this fault.
    if (fault == "unplugged")
        return platform;

    const auto count = variable ("REFLASHOR_DEVICE_COUNT").isEmpty() ? 1 : juce::jlimit (0, 127, variable ("REFLASHOR_DEVICE_COUNT").getIntValue());
    // Indices are matched as text: "0,2" denies 0 and 2, but in "0, 2" the second token keeps its
    // space and matches nothing.
    const auto denied = juce::StringArray::fromTokens (variable ("REFLASHOR_DEVICE_DENIED"), ",", {});
    // Decks and neighbours together stay within 127: with 100 decks at most 27 neighbours are
    // made.
    const auto neighbours = juce::jlimit (0, 127 - count, variable ("REFLASHOR_DEVICE_NEIGHBOURS").getIntValue());
    const auto lockKey = juce::SystemStats::getEnvironmentVariable ("REFLASHOR_DEVICE_LOCK_KEY", "default").retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");
    std::vector<std::shared_ptr<VirtualHidPeripheral>> decks;

    for (int index = 0; index < count; ++index)
    {
        auto deckOptions = options;

        // A relative path is resolved against the working directory; an absolute one is used as it
        // is.
        if (logPath.isNotEmpty())
            deckOptions.logFile = juce::File::getCurrentWorkingDirectory().getChildFile (index == 0 ? logPath : logPath + "-" + juce::String (index));

        auto deck = std::make_shared<VirtualMDeck> (deckOptions);

        // One product for one updater, across processes too: the lock's name has
        // a key that tests vary, so that unrelated test processes don't meet.
        deck->setSystemLockName ("virtual-mdeck/" + lockKey + (index == 0 ? juce::String() : "-" + juce::String (index)));

        // Permission is tested first, so a denied index stays denied even when the fault is
        // "in-use".
        if (fault == "no-permission" || denied.contains (juce::String (index)))
            deck->setOpenRefusal (DeviceProblem::Kind::permission);
        else if (fault == "in-use")
            deck->setOpenRefusal (DeviceProblem::Kind::inUse);

        // No reply has been counted yet, so this covers replies 1 to the largest int.
        if (fault == "no-reply")
            deck->injectReplyFault (VirtualMDeck::ReplyFault::noReply, VirtualMDeck::next, std::numeric_limits<int>::max());

        decks.push_back (std::move (deck));
    }

    // Neighbours: other HID devices that the updater passes over.
    for (int n = 0; n < neighbours; ++n)
        platform->plugIn (std::make_shared<VirtualHidPeripheral> (0x1234, 0x5678), count + n);

    const auto plugAll = [] (VirtualHidPlatform& target, const std::vector<std::shared_ptr<VirtualHidPeripheral>>& peripherals)
    {
        for (int index = 0; index < (int) peripherals.size(); ++index)
            target.plugIn (peripherals[(size_t) index], index);
    };

    if (const auto plugAfterMs = variable ("REFLASHOR_DEVICE_PLUG_AFTER_MS").getIntValue(); plugAfterMs > 0)
    {
        // The lambda shares ownership of the decks, which keeps them alive until the timer fires,
        // but holds the platform only weakly. Until then indices 0 to count - 1 enumerate as gaps
        // if neighbours follow them.
        juce::Timer::callAfterDelay (plugAfterMs, [weakSelf = std::weak_ptr<VirtualHidPlatform*> (platform->self), decks, plugAll]
        {
            if (auto target = weakSelf.lock(); target != nullptr && *target != nullptr)
                plugAll (**target, decks);
        });
    }
    else
    {
        // No listener can be set yet, so these plug-ins notify nobody; the caller finds the decks
        // by enumerating.
        plugAll (*platform, decks);
    }

    return platform;
}
