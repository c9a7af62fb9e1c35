/*
 * Answers OSC requests from remote clients about the fleet's devices and tells subscribers what
 * those devices do. A message from the receiver enters remoteMessageReceived, which parses it,
 * finds the device and either replies with a value or runs set, apply or recallPreset, whose
 * non-empty result goes back as an error. In the other direction, link callbacks pass through push
 * and describe to the subscribers. A timer, started by a new subscription and stopped by close or
 * by a tick that finds no subscribers, spreads out first dumps and sends meter values that have
 * come due.
 */
#include "remote/RemoteControl.h"

#include "common/ChangeOrigin.h"
#include "common/Ipv4Address.h"
#include "link/GraphicEqWire.h"
#include "link/LinkStatusText.h"
#include "link/StateIdentifiers.h"
#include "remote/RemoteRequest.h"

namespace
{
    namespace Q = QuorvelStatePropertyIds;
    namespace G = GuiComponentPropertyIds;

    bool isLoopback (const juce::String& address)
    {
        return address.startsWith ("127.");
    }

    // The last test is string equality, so the address must be written as
    // juce::IPAddress::toString writes it.
    bool isLocalAddress (const juce::String& address)
    {
        if (isLoopback (address) || address == "0.0.0.0")
            return true;

        // Passing false leaves IPv6 addresses out of the list.
        for (const auto& local : juce::IPAddress::getAllAddresses (false))
            if (local.toString() == address)
                return true;

        return false;
    }

    // These names go through the per-client meter pacing in pushToAll; other names are sent at
    // once.
    bool isMeter (const juce::String& name)
    {
        return name == Q::SPEECH_DETECTED.toString() || name == Q::CLIPPING_DETECTED.toString()
               || name == Q::HARDWARE_GAIN.toString();
    }

    // Doubles are narrowed to 32-bit floats, and a bool goes out as 1 or 0. An empty var, an array
    // or an object gives nullopt, which describe passes on as having no value.
    std::optional<juce::OSCArgument> toArgument (const juce::var& value)
    {
        if (value.isDouble())
            return juce::OSCArgument ((float) (double) value);

        if (value.isInt() || value.isInt64() || value.isBool())
            return juce::OSCArgument ((juce::int32) (int) value);

        if (value.isString())
            return juce::OSCArgument (value.toString());

        return std::nullopt;
    }
} // namespace

RemoteControl::RemoteControl (DeviceFleet& fleetToServe, TrafficRecorder* trafficToRecordInto)
    : fleet (fleetToServe),
      receiver (*this, trafficToRecordInto)
{
    fleet.addListener (this);

    // The fleet listener hears only of later additions, so links that already exist are registered
    // here.
    for (int i = 0; i < fleet.size(); ++i)
        fleet.getLink (i).addListener (this);
}

RemoteControl::~RemoteControl()
{
    // If the receiver was listening, this still calls onStateChanged, so whatever that callback
    // uses must outlive this object.
    close();

    for (int i = 0; i < fleet.size(); ++i)
        fleet.getLink (i).removeListener (this);

    fleet.removeListener (this);
}

// Tears down first, so a refused open leaves nothing listening. When it replaces a listening
// state, onStateChanged runs twice: once from close and once with the new result.
RemoteControl::OpenResult RemoteControl::open (const Settings& newSettings)
{
    close();
    settings = newSettings;
    settings.address = settings.address.trim().isEmpty() ? juce::String ("127.0.0.1") : settings.address.trim();

    // A lambda, so that each early return still reaches the lines that store the result and notify
    // the owner.
    const auto result = [this]
    {
        // Port 0 is tested before the addresses, so an unusable address does not matter while
        // remote control is off.
        if (settings.port == 0)
            return OpenResult::off;

        if (settings.port < 0 || settings.port > 65535)
            return OpenResult::portUnavailable;

        if (Ipv4Address::check (settings.address, false) != SUCCESS)
            return OpenResult::badAddress;

        // The local address comparison and getStateText both use this canonical text from here on.
        settings.address = Ipv4Address::canonical (settings.address);

        if (! isLocalAddress (settings.address))
            return OpenResult::badAddress;

        juce::StringArray allowed;

        for (const auto& client : settings.allowedClients)
        {
            // Blank entries do not count: a list of blanks ends up empty and gives needsAllowList
            // outside loopback.
            if (client.trim().isEmpty())
                continue;

            if (Ipv4Address::check (client.trim(), false) != SUCCESS)
                return OpenResult::badAllowList;

            // Duplicates are found after conversion, so two spellings of one address become one
            // entry.
            allowed.addIfNotAlreadyThere (Ipv4Address::canonical (client.trim()));
        }

        // Only a fully valid list replaces the one given; after badAllowList, getSettings still
        // returns the entries as they were passed in.
        settings.allowedClients = allowed;

        // Anyone on the network could send to an outside address, and a UDP
        // sender's address is easily forged: the user names the clients.
        if (! isLoopback (settings.address) && allowed.isEmpty())
            return OpenResult::needsAllowList;

        // On loopback the list may be empty, which the receiver takes as no restriction on
        // senders.
        if (! receiver.open (settings.address, settings.port, allowed))
            return OpenResult::portUnavailable;

        return OpenResult::listening;
    }();

    // Stored before notifying, because the callback may ask for getStateText or getOpenResult.
    openResult = result;
    stateChanged();
    return result;
}

// Settings stay as they are, so getSettings still returns the last ones used.
void RemoteControl::close()
{
    stopTimer();
    receiver.close();
    // Read before the loop below empties the list.
    const auto hadSubscribers = subscribers.size() > 0;

    for (const auto& client : subscribers.getClients())
        subscribers.unsubscribe (client);

    // Closing something already closed notifies nobody, and the reason of a failed open, such as
    // badAddress, stays readable.
    if (openResult == OpenResult::listening || hadSubscribers)
    {
        openResult = OpenResult::off;
        stateChanged();
    }
}

juce::String RemoteControl::getStateText() const
{
    const auto where = settings.address + ":" + juce::String (settings.port);

    switch (openResult)
    {
        case OpenResult::off: return "Remote control off";
        case OpenResult::listening: return "Remote control on " + where;
        case OpenResult::badAddress:
            return "Remote control closed: \"" + settings.address + "\" is not an address of this computer";
        case OpenResult::needsAllowList:
            return "Remote control closed: listening on " + settings.address
                   + " needs the addresses of the clients allowed (--remote-allow)";
        case OpenResult::badAllowList:
            return "Remote control closed: an allowed client is not an IPv4 address such as 192.168.1.20";
        case OpenResult::portUnavailable:
            return "Remote control closed: port " + juce::String (settings.port) + " on " + settings.address
                   + " cannot be opened (is it in use?)";
    }

    // Reached only if openResult holds none of the listed values.
    return {};
}

juce::String RemoteControl::getClientsText() const
{
    const auto n = subscribers.size();

    if (n == 0)
        return {};

    return "Remote: " + juce::String (n) + (n == 1 ? " client" : " clients");
}

// Leases, meter pacing and the pad lock all compare times from here, so one clock has to serve for
// the object's whole life.
double RemoteControl::now() const
{
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void RemoteControl::stateChanged()
{
    if (onStateChanged != nullptr)
        onStateChanged();
}

//==============================================================================
void RemoteControl::fleetDeviceAdded (int index)
{
    fleet.getLink (index).addListener (this);
}

// The link can still be fetched by its index at this point. Its pad lock is erased because the map
// is keyed by pointer, and a later link at the same address would inherit the lock.
void RemoteControl::fleetDeviceRemoving (int index)
{
    auto& link = fleet.getLink (index);
    link.removeListener (this);
    outputPadLockedUntil.erase (&link);
}

void RemoteControl::linkStatusChanged (DeviceLink& link)
{
    const auto index = fleet.indexOf (&link);

    // A link the fleet does not list has no device number to report under.
    if (index < 0 || subscribers.size() == 0)
        return;

    // Both names are derived from the link and are not tree properties, so linkTreeChanged would
    // not report them.
    push (index, "status");
    push (index, "connected");
}

// The tree argument is ignored: describe picks the tree from the name, and names that are not
// readable send nothing.
void RemoteControl::linkTreeChanged (DeviceLink& link, juce::ValueTree&, const juce::Identifier& property)
{
    if (subscribers.size() == 0)
        return;

    const auto index = fleet.indexOf (&link);

    if (index >= 0)
        push (index, property.toString());
}

//==============================================================================
void RemoteControl::reply (const Client& client, const juce::OSCMessage& message)
{
    receiver.send (client.address, client.port, message);
}

void RemoteControl::replyError (const Client& client, const juce::String& reason)
{
    reply (client, juce::OSCMessage (juce::OSCAddressPattern (RemoteRequest::prefix + "error"), reason));
}

// Tries "selected", then a row number counted from 1, then a name. In a fleet of three, "2" gives
// row 1, while "0" and "4" give -1. A device named with digits alone cannot be reached by that
// name.
int RemoteControl::findDevice (const juce::String& part) const
{
    if (part == "selected")
    {
        // Without a callback the first row stands in; the range check also covers an empty fleet.
        const auto index = shownDeviceIndex != nullptr ? shownDeviceIndex() : 0;
        return juce::isPositiveAndBelow (index, fleet.size()) ? index : -1;
    }

    // An empty part lands here too, since it contains nothing else, and gives -1.
    if (part.containsOnly ("0123456789"))
    {
        // More than three digits count as 0, so getIntValue never meets a number too large for an
        // int.
        const auto number = part.length() <= 3 ? part.getIntValue() : 0;
        return number >= 1 && number <= fleet.size() ? number - 1 : -1;
    }

    return fleet.indexOfName (part);
}

juce::String RemoteControl::notConnected (int index) const
{
    return "device " + juce::String (index + 1) + " is not connected";
}

// The order matters: subscriptions need no device, get works on a device that is not connected,
// and only the changing verbs have to pass the isUp test.
void RemoteControl::remoteMessageReceived (const juce::String& senderAddress, int senderPort,
                                           const juce::String& address, const juce::OSCMessage& message)
{
    using RemoteRequest::Verb;
    const Client sender { senderAddress, senderPort };
    const auto parsed = RemoteRequest::parse (address, message);

    if (! parsed.ok)
    {
        replyError (sender, parsed.error);
        return;
    }

    const auto& request = parsed.request;

    if (request.verb == Verb::subscribe)
    {
        // A reply port of 0 means the port the request came from. Unsubscribe builds its client by
        // the same rule, so both requests must lead to the same port.
        const Client client { senderAddress, request.replyPort != 0 ? request.replyPort : senderPort };
        const auto outcome = subscribers.subscribe (client, now());

        if (outcome == RemoteSubscribers::Outcome::full)
        {
            replyError (sender, "too many subscribers (at most " + juce::String (RemoteSubscribers::maxSubscribers) + ")");
            return;
        }

        // Only a new client gets a dump and changes the count; a repeated subscribe ends here
        // without a reply.
        if (outcome == RemoteSubscribers::Outcome::added)
        {
            // Only queued here; timerCallback sends it in portions.
            subscribers.queueDump (client, makeDump());
            startTimer (pacingMs);
            stateChanged();
        }

        return;
    }

    if (request.verb == Verb::unsubscribe)
    {
        if (subscribers.unsubscribe ({ senderAddress, request.replyPort != 0 ? request.replyPort : senderPort }))
            stateChanged();

        return;
    }

    const auto index = findDevice (request.device);

    if (index < 0)
    {
        replyError (sender, "unknown device " + request.device);
        return;
    }

    auto& link = fleet.getLink (index);

    if (request.verb == Verb::get)
    {
        // "status" and "connected" come from the link itself, so they are let through beside the
        // readable settings.
        if (request.name != "status" && request.name != "connected" && RemoteRequest::findReadable (request.name) == nullptr)
        {
            // The quoted name is cut so that the length of the reply does not depend on what the
            // client sent.
            replyError (sender, "unknown name " + request.name.substring (0, RemoteRequest::maxQuotedLength));
            return;
        }

        // The name is valid here, so no value means that its property is missing from the tree or
        // cannot be sent as OSC.
        if (const auto value = describe (index, request.name))
            reply (sender, *value);
        else
            replyError (sender, request.name + " of device " + juce::String (index + 1) + " is not known yet");

        return;
    }

    // A change acts as the user's in the window, which is covered while the
    // device is not connected.
    if (! link.isUp())
    {
        replyError (sender, notConnected (index));
        return;
    }

    juce::String refusal;

    if (request.verb == Verb::set)
        refusal = set (link, request.name, *request.value);
    else if (request.verb == Verb::apply)
        refusal = apply (link);
    else if (request.verb == Verb::preset)
        refusal = recallPreset (link, request.name);

    // Success has no reply of its own; an empty refusal ends the request silently.
    if (refusal.isNotEmpty())
        replyError (sender, refusal);
}

//==============================================================================
juce::String RemoteControl::set (DeviceLink& link, const juce::String& name, const juce::OSCArgument& value)
{
    // The branches below go from general to particular: live numbers and flags are taken first by
    // route and kind, then single ids and staged rows, then the remaining command flags. A new
    // branch for one id must come before any general one that would match it.
    const auto* setting = RemoteRequest::findSettable (name);
    jassert (setting != nullptr); // the parser let only these through

    if (setting == nullptr)
        return "unknown name " + name;

    double v = 0.0;
    // Fills v with the number to use; v means nothing if a refusal comes back.
    const auto refusal = RemoteRequest::checkValue (*setting, value, link.isLineLevelModeShown(), v);

    if (refusal.isNotEmpty())
        return refusal;

    // Stays in scope until the function returns, so it must precede the first write: ValueTree
    // listeners run inside setProperty.
    const ChangeOrigin::ScopedRemote origin;
    auto& osc = link.oscInterface;
    auto& states = osc.quorvelStates;
    auto& gui = osc.guiComponents;
    const juce::Identifier id (name);

    using DeviceSettings::Kind;
    using DeviceSettings::Route;

    // Each as the window's control writes it.
    if (setting->route == Route::live && setting->kind == Kind::number)
    {
        // Rounding happens in screen units, as on the control. With a scale of 100, 0.256 becomes
        // 25.6 and then 26 before fromScreen converts it back.
        auto shown = v * setting->screenScale;

        if (setting->wholeOnScreen)
            shown = std::round (shown);

        states.setProperty (id, DeviceSettings::fromScreen (*setting, shown), nullptr);
    }
    else if (setting->route == Route::live && setting->kind == Kind::flag)
    {
        // Stored as a double, so describe reports such a flag as a float and not as an integer.
        states.setProperty (id, v != 0.0 ? 1.0 : 0.0, nullptr);
    }
    else if (id == Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN)
    {
        // One integer carries both the band and its gain.
        const auto band = GraphicEqWire::decodeBandGain ((int) v);

        // An unchanged gain counts as success and writes nothing.
        if (band.gain == link.equaliser.getGain (band.band))
            return {};

        // Must come before the loop, which reads all the gains back from the equaliser.
        link.equaliser.takeUserGain (band.band, band.gain);
        juce::StringArray gains;

        for (int i = 0; i < EqualiserBands::numBands; ++i)
            gains.add (GraphicEqWire::formatGain (link.equaliser.getGain (i)));

        // The full list is written before the coded value, so a listener to the coded value
        // already finds the list up to date.
        states.setProperty (Q::GRAPHIC_EQ_GAINS, gains.joinIntoString (","), nullptr);
        states.setProperty (id, (int) v, nullptr);
    }
    else if (const auto* staged = DeviceSettings::stagedRowFor (*setting))
    {
        gui.setProperty (staged->name, DeviceSettings::toWireValue (staged->name, v), nullptr); // staged; sent with Apply
    }
    else if (id == Q::PAD_GAIN_MULTIPLIER)
    {
        // A link seen for the first time gets 0, which means not locked.
        auto& lockedUntil = outputPadLockedUntil[&link];

        // A switch at 5000 ms locks until 6000: a request at 5400 is refused, one at 6000 passes.
        if (now() < lockedUntil)
            return name + " is switching; try again in a second";

        gui.setProperty (G::PAD_GAIN_MULTIPLIER_GUI_STATE, juce::String ((int) v), nullptr);
        osc.sendSingleValueTreePropertyAsOscMessage (gui, G::PAD_GAIN_MULTIPLIER_GUI_STATE);
        // Noted under the device state's name, although the message went out under the GUI name.
        osc.userChanges.noteUserValue (Q::PAD_GAIN_MULTIPLIER, (int) v);
        lockedUntil = now() + outputPadLockMs;
    }
    else if (id == Q::ENGLISH_CALIBRATION)
    {
        // Tested before the write, so a refusal leaves the tree as it was.
        if (osc.senderPort == -1 || osc.receiverPort == -1)
            return notConnected (fleet.indexOf (&link));

        // This property holds the words "true" and "false", not a number, and the same text is
        // noted as the user's value.
        gui.setProperty (G::ENGLISH_CALIBRATION_STATE, v != 0.0 ? "true" : "false", nullptr);
        osc.sendSingleValueTreePropertyAsOscMessage (gui, G::ENGLISH_CALIBRATION_STATE);
        osc.userChanges.noteUserValue (Q::ENGLISH_CALIBRATION, gui[G::ENGLISH_CALIBRATION_STATE]);
    }
    else if (setting->route == Route::command && setting->kind == Kind::flag)
    {
        gui.setProperty (id, v != 0.0 ? 1.0 : 0.0, nullptr); // a momentary button
        // Sent explicitly because ValueTree tells no listener when an equal value is written
        // again, so a repeated 1 goes out too.
        osc.sendSingleValueTreePropertyAsOscMessage (gui, id);
    }
    else
    {
        return name + " cannot be set";
    }

    return {};
}

juce::String RemoteControl::apply (DeviceLink& link)
{
    // A forged sender could switch phantom power: only when the user allowed it.
    if (! settings.allowApply)
        return "apply is not allowed from remote control (the user can allow it)";

    const ChangeOrigin::ScopedRemote origin;
    auto& osc = link.oscInterface;
    // All the GUI properties go out, not only those set remotely, so values staged in the window
    // are applied as well.
    osc.sendValueTreePropertiesAsOscMessages (osc.guiComponents);

    // The device may be removed during the delay; the weak reference is then null and the command
    // is dropped.
    juce::WeakReference<DeviceLink> target (&link);
    juce::Timer::callAfterDelay (applyCommandDelayMs, [target]
                                 {
                                     if (auto* l = target.get())
                                         l->oscInterface.sendOscMessage (G::APPLY_GUI_STATES_TO_QUORVEL.toString());
                                 });
    // Empty means that the values were handed over and the command is scheduled, not that the
    // device has applied them.
    return {};
}

juce::String RemoteControl::recallPreset (DeviceLink& link, const juce::String& name)
{
    // Without a callback the tree is invalid, so the answer is the same as for an unknown name.
    const auto preset = findPreset != nullptr ? findPreset (name) : juce::ValueTree();
    const auto shownName = name.substring (0, RemoteRequest::maxQuotedLength);

    if (! preset.isValid())
        return "unknown preset " + shownName;

    // The window's checks: a preset of an old version or of the other level mode cannot be chosen.
    if (! preset.hasProperty (Q::LINE_LEVEL_MODE_ACTIVE))
        return "preset " + shownName + " was made with qC v1.3.0 or before and cannot be used";

    auto& osc = link.oscInterface;
    const auto deviceLineLevel = (bool) osc.quorvelStates.getProperty (Q::LINE_LEVEL_MODE_ACTIVE, false);

    // A line preset on a mic device reads "is for line level; the device is at mic level". Nothing
    // has been written yet, so a refused preset changes nothing.
    if ((bool) preset.getProperty (Q::LINE_LEVEL_MODE_ACTIVE) != deviceLineLevel)
        return "preset " + shownName + " is for " + (deviceLineLevel ? "mic" : "line") + " level; the device is at "
               + (deviceLineLevel ? "line" : "mic") + " level";

    const ChangeOrigin::ScopedRemote origin;

    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto id = preset.getPropertyName (i);
        // A name the GUI tree already has is written there; any other goes to the device states,
        // which gain the property if they lack it.
        auto& target = osc.guiComponents.hasProperty (id) ? osc.guiComponents : osc.quorvelStates;
        target.setProperty (id, preset.getProperty (id), nullptr);
    }

    return {};
}

//==============================================================================
std::optional<juce::OSCMessage> RemoteControl::describe (int index, const juce::String& name) const
{
    // Dump items keep a row number while they wait, and the fleet may have shrunk since.
    if (! juce::isPositiveAndBelow (index, fleet.size()))
        return std::nullopt;

    const auto& link = fleet.getLink (index);
    // Rows are counted from 1 on the wire: row 0 answers under "1/status".
    const juce::OSCAddressPattern address (RemoteRequest::prefix + juce::String (index + 1) + "/" + name);

    if (name == "status")
        return juce::OSCMessage (address, LinkStatusText::of (link.getStatus()));

    if (name == "connected")
        return juce::OSCMessage (address, (juce::int32) (link.isUp() ? 1 : 0));

    const auto* setting = RemoteRequest::findReadable (name);

    if (setting == nullptr)
        return std::nullopt;

    const auto& tree = setting->isDeviceState() ? link.oscInterface.quorvelStates : link.oscInterface.guiComponents;
    const juce::Identifier id (name);

    // Not received or set yet: get turns this into an error, while push and the dump skip it.
    if (! tree.hasProperty (id))
        return std::nullopt;

    if (const auto argument = toArgument (tree[id]))
    {
        juce::OSCMessage message (address);
        message.addArgument (*argument);
        return message;
    }

    return std::nullopt;
}

// Collects names only. The values are read when each item is sent, so a slow dump still carries
// current ones.
std::vector<RemoteSubscribers::DumpItem> RemoteControl::makeDump() const
{
    std::vector<RemoteSubscribers::DumpItem> items;

    for (int i = 0; i < fleet.size(); ++i)
    {
        const auto& osc = fleet.getLink (i).oscInterface;
        items.push_back ({ i, "status" });
        items.push_back ({ i, "connected" });

        for (const auto* tree : { &osc.quorvelStates, &osc.guiComponents })
        {
            for (int p = 0; p < tree->getNumProperties(); ++p)
            {
                const auto name = tree->getPropertyName (p).toString();

                // Takes a name only from the tree that describe will read, so one present in both
                // trees is listed once.
                if (const auto* setting = RemoteRequest::findReadable (name);
                    setting != nullptr && setting->isDeviceState() == (tree == &osc.quorvelStates))
                    items.push_back ({ i, name });
            }
        }
    }

    return items;
}

void RemoteControl::push (int index, const juce::String& name)
{
    if (const auto message = describe (index, name))
        pushToAll (*message, isMeter (name));
}

// When offerMeter declines, nothing is sent here; timerCallback sends what takeDueMeters hands out
// later.
void RemoteControl::pushToAll (const juce::OSCMessage& message, bool meter)
{
    const auto t = now();

    for (const auto& client : subscribers.getClients())
        if (! meter || subscribers.offerMeter (client, message, t))
            reply (client, message);
}

// Expiry comes first, so a client whose lease has run out gets no more dump items or meters.
void RemoteControl::timerCallback()
{
    const auto t = now();

    if (subscribers.expire (t) > 0)
        stateChanged();

    // The limit is per client: 50 items take three ticks, 20, 20 and 10. Items without a value use
    // up their place but send nothing.
    for (const auto& client : subscribers.getClients())
        for (const auto& item : subscribers.takeDump (client, dumpMessagesPerTick))
            if (const auto message = describe (item.device, item.name))
                reply (client, *message);

    for (const auto& [client, message] : subscribers.takeDueMeters (t))
        reply (client, message);

    // The next new subscriber starts the timer again.
    if (subscribers.size() == 0)
        stopTimer();
}
