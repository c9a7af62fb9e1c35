#include "link/DeviceLink.h"

#include "common/Ipv4Address.h"
#include "link/DeviceSettings.h"

#include <cmath>

namespace
{
    namespace Ids = QuorvelStatePropertyIds;

    double now()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    constexpr double healthWindowMs = 60000.0;

    // The heartbeat runs by itself, also when a test steps it by hand.
    struct ByItself
    {
        explicit ByItself (int& depthToCount) : depth (depthToCount) { ++depth; }
        ~ByItself() { --depth; }
        int& depth;
    };
} // namespace

DeviceLink::DeviceLink()
    : equaliser (oscInterface.quorvelStates)
{
    setUp();
}

DeviceLink::DeviceLink (OSCDatagramReceiver& sharedReceiver, TrafficRecorder& sharedTraffic)
    : oscInterface (sharedReceiver, sharedTraffic),
      equaliser (oscInterface.quorvelStates)
{
    setUp();
}

void DeviceLink::setUp()
{
    // A report the user-change guard holds back never reaches the tree, nor this.
    oscInterface.quorvelStates.addListener (this);
    oscInterface.guiComponents.addListener (this);

    oscInterface.onError = [this] (ErrorCode code) { reportError (code); };
    oscInterface.onMessageArrived = [this] { messageArrived(); };

    oscInterface.userChanges.refused = [this] (const juce::Identifier& setting, int band)
    {
        refusal = { setting, band, now() };
        listeners.call ([this] (Listener& l) { l.linkSettingRefused (*this); });
    };

    equaliser.runWriteBack = [this] (const std::function<void()>& writeBack)
    {
        ++byItselfDepth;
        writeBack();
        --byItselfDepth;
    };
}

DeviceLink::~DeviceLink()
{
    stopTimer (heartbeatTimerId);
    stopTimer (answerWindowTimerId);
    oscInterface.onError = nullptr;
    oscInterface.onMessageArrived = nullptr;
    oscInterface.userChanges.refused = nullptr;
    oscInterface.quorvelStates.removeListener (this);
    oscInterface.guiComponents.removeListener (this);
}

//==============================================================================
// Connect procedure

ErrorCode DeviceLink::connect (const juce::String& deviceIp, int devicePort, const juce::String& computerIpText, int computerPort)
{
    auto& osc = oscInterface;
    auto code = Ipv4Address::check (deviceIp, false);

    if (code == SUCCESS)
        code = osc.connectSender (deviceIp.trim(), devicePort);

    // Also runs for a sender left open by an earlier connect whose receiver step failed.
    if (osc.senderPort != -1)
    {
        computerIp = computerIpText.trim();

        if (computerIp.isEmpty())
            code = INVALID_IP_ADDRESSES;
        else
            code = osc.connectReceiver (computerIp, computerPort);
    }

    osc.isConnected.exchange (osc.senderPort != -1 && osc.receiverPort != -1 ? 1 : 0);

    if (isUp())
    {
        // The first mode the device reports is learnt, not a switch.
        learntLineLevelMode.reset();
        startHeartbeat();
        setStatus (Status::connecting);
    }

    return code;
}

ErrorCode DeviceLink::disconnect()
{
    auto& osc = oscInterface;
    auto code = osc.disconnectReceiver();

    if (code != OSC_RECEIVER_DISCONNECT_FAILED)
        osc.disconnectSender();

    osc.isConnected.exchange (osc.senderPort != -1 && osc.receiverPort != -1 ? 1 : 0);

    if (! isUp())
    {
        stopHeartbeat();
        osc.messageReceived = false;
        refusal = {};
        setStatus (Status::disconnected);
    }

    osc.quorvelStates.removeProperty (Ids::QUORVELER_VERSION, nullptr);
    return code;
}

void DeviceLink::setStatus (Status newStatus)
{
    status = newStatus;
    listeners.call ([this] (Listener& l) { l.linkStatusChanged (*this); });
}

// Reconnecting by itself is opt-in: without it a silent device stays "not
// reachable" until someone connects again.
bool DeviceLink::isRetrying() const
{
    return getAutoReconnect()
           && ! isUp()
           && oscInterface.senderPort != -1 && oscInterface.receiverPort != -1
           && status == Status::unreachable;
}

//==============================================================================
// Heartbeat

void DeviceLink::startHeartbeat()
{
    const auto delay = firstTickDelay != nullptr ? firstTickDelay() : heartbeatPeriodMs;
    nextTickAt = now() + delay;
    startTimer (heartbeatTimerId, delay);
}

DeviceLink::TickPlan DeviceLink::planHeartbeat (double now, double dueAt, int periodMs)
{
    // The timer counts whole milliseconds.
    constexpr double earlinessAllowedMs = 2.0;

    if (now < dueAt - earlinessAllowedMs)
        return { false, dueAt };

    // Late: the next tick keeps its time, but comes at least half a period
    // after this one, so that the device is not asked twice at once.
    const auto period = (double) periodMs;
    auto next = dueAt + period;

    while (next - now < period / 2.0)
        next += period;

    return { true, next };
}

void DeviceLink::stopHeartbeat()
{
    stopTimer (heartbeatTimerId);
    nextTickAt = 0.0;
}

void DeviceLink::timerCallback (int timerId)
{
    ++byItselfDepth;

    if (timerId == heartbeatTimerId)
    {
        const auto plan = planHeartbeat (now(), nextTickAt, heartbeatPeriodMs);
        nextTickAt = plan.nextDueAt;
        startTimer (heartbeatTimerId, juce::jmax (1, (int) std::ceil (nextTickAt - now())));

        if (plan.tickNow)
            heartbeatTick();
    }
    else if (timerId == answerWindowTimerId)
    {
        stopTimer (answerWindowTimerId);
        heartbeatCheck();
    }

    --byItselfDepth;
}

void DeviceLink::heartbeatTick()
{
    const ByItself byItself (byItselfDepth);
    auto& osc = oscInterface;

    if (! isUp())
    {
        // Whether the link asks by itself can change without a status change
        // (the reconnect setting may be changed anywhere); told at each tick,
        // so that a status shown says which.
        if (status == Status::unreachable)
            listeners.call ([this] (Listener& l) { l.linkStatusChanged (*this); });

        if (isRetrying())
        {
            // Only an answer to this request counts as the device being back, and
            // the mode it then reports is learnt as at a first connect.
            osc.messageReceived = false;
            learntLineLevelMode.reset();
            osc.sendReconnectRequest (computerIp);
            lastRequestAt = now();
            answeredSinceRequest = false;
            startTimer (answerWindowTimerId, answerWindowMs);
        }

        return;
    }

    // The user's values the device has not yet reported go first, so that the
    // answer to the request already holds them.
    osc.userChanges.heartbeatTick();
    osc.sendOscMessage (GuiComponentPropertyIds::UPDATE_STATES_REQUEST.toString());

    // The device never confirms a level request: it goes again on the next few ticks.
    osc.repeatLevelSwitchRequest();
    lastRequestAt = now();
    answeredSinceRequest = false;

    // A timer of this link, not a free-standing delayed call: a link that goes
    // away right after a tick stops it with everything else.
    startTimer (answerWindowTimerId, answerWindowMs);

    listeners.call ([this] (Listener& l) { l.linkHeartbeatTicked (*this); });
}

void DeviceLink::heartbeatCheck()
{
    const ByItself byItself (byItselfDepth);
    auto& osc = oscInterface;

    if (! isUp())
    {
        if (! isRetrying() || ! osc.messageReceived)
            return;

        // The device answered again: the link comes back through the same steps as a first connect.
        osc.isConnected.exchange (1);
    }

    recordAnswer (answeredSinceRequest);

    if (! osc.messageReceived)
    {
        osc.isConnected.exchange (0);
        setStatus (Status::unreachable);
        return;
    }

    if (status != Status::connected)
    {
        setStatus (Status::connected);

        // A request must not outlive a reconnection: the device may have
        // rebooted and carried it out, or not.
        const auto wasPending = levelSwitchRequested;
        sendLevelSwitchRequest (0);
        listeners.call ([this, wasPending] (Listener& l) { l.linkCameUp (*this, wasPending); });
    }

    if (heartbeatCounter >= 2)
    {
        osc.messageReceived = false;
        heartbeatCounter = 0;
    }

    ++heartbeatCounter;
}

void DeviceLink::messageArrived()
{
    const auto t = now();
    lastAnswerAt = t;

    if (! answeredSinceRequest && lastRequestAt > 0.0)
    {
        answeredSinceRequest = true;
        lastRoundTripMs = t - lastRequestAt;
    }
}

void DeviceLink::recordAnswer (bool answered)
{
    const auto t = now();
    recentRequests.emplace_back (t, answered);

    while (! recentRequests.empty() && recentRequests.front().first < t - healthWindowMs)
        recentRequests.pop_front();
}

DeviceLink::Health DeviceLink::getHealth() const
{
    Health health;
    health.lastAnswerAt = lastAnswerAt;
    health.lastRoundTripMs = lastRoundTripMs;
    health.lastError = lastError;
    health.lastErrorAt = lastErrorAt;
    health.messagesSent = oscInterface.messagesSent;
    health.messagesReceived = oscInterface.messagesArrived;

    const auto since = now() - healthWindowMs;
    int total = 0, unanswered = 0;

    for (const auto& [when, answered] : recentRequests)
    {
        if (when < since)
            continue;

        ++total;
        unanswered += answered ? 0 : 1;
    }

    health.unansweredShareLastMinute = total > 0 ? (double) unanswered / total : 0.0;
    return health;
}

void DeviceLink::reportError (ErrorCode code)
{
    lastError = code;
    lastErrorAt = now();

    const auto byItself = byItselfDepth > 0 || oscInterface.userChanges.isStoringDeviceReport();
    listeners.call ([&] (Listener& l) { l.linkErrorReported (*this, code, byItself); });
}

//==============================================================================
// Level mode

bool DeviceLink::sendLevelSwitchRequest (int value)
{
    const auto requested = value != 0;
    const auto changed = requested != levelSwitchRequested;
    levelSwitchRequested = requested;

    const auto failed = oscInterface.sendLevelSwitchRequest (value);

    if (changed)
        listeners.call ([this] (Listener& l) { l.linkLevelRequestChanged (*this); });

    return failed;
}

void DeviceLink::applyLevelMode (bool lineLevel)
{
    // Only a change of the mode itself: a preset writes the flag as text where
    // the device reports a number, and re-running the switch would reset the
    // adaptive range the preset has just set. The first report after a connect
    // only tells which mode the device is in: the device's range stays.
    const auto known = learntLineLevelMode.has_value();

    if (known && *learntLineLevelMode == lineLevel)
        return;

    learntLineLevelMode = lineLevel;

    // A requested switch is done once the device reports the other mode, even
    // when its reboot went unnoticed; the device needs no word about it.
    const auto switchDone = levelSwitchRequested && lineLevel != shownLineLevelMode;
    shownLineLevelMode = lineLevel;

    if (switchDone)
    {
        levelSwitchRequested = false;
        listeners.call ([this] (Listener& l) { l.linkLevelRequestChanged (*this); });
    }

    if (known)
    {
        auto& states = oscInterface.quorvelStates;

        if (! lineLevel)
            states.setProperty (Ids::PRE_AMP_STATE, -1.0, nullptr);

        // The defaults of the new mode, which the dispatcher sends.
        states.setProperty (Ids::ADAPTIVE_GAIN_MAX, lineLevel ? 2.0 : 9.0, nullptr);
        states.setProperty (Ids::ADAPTIVE_GAIN_MIN, lineLevel ? -2.0 : 3.0, nullptr);
    }

    listeners.call ([this, lineLevel, known] (Listener& l) { l.linkLevelModeApplied (*this, lineLevel, known); });
}

//==============================================================================
// The device's side of the dispatcher

void DeviceLink::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == oscInterface.quorvelStates)
        deviceStateChanged (property);

    listeners.call ([&] (Listener& l) { l.linkTreeChanged (*this, tree, property); });
}

namespace
{
    // A live number the device takes as it is: each change is sent as a float.
    bool isPlainLiveNumber (const juce::Identifier& property)
    {
        const auto* setting = DeviceSettings::find (property);
        return setting != nullptr && setting->route == DeviceSettings::Route::live && setting->kind == DeviceSettings::Kind::number
               && setting->wire == DeviceSettings::WireType::float32;
    }
} // namespace

void DeviceLink::deviceStateChanged (const juce::Identifier& property)
{
    auto& osc = oscInterface;
    const auto& value = osc.quorvelStates[property];

    // A value the device kept against the user's is its own: shown, not sent back.
    const auto echo = ! osc.userChanges.isUnechoed (property);

    if (property == Ids::PRE_AMP_STATE)
    {
        osc.guiComponents.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, (double) (float) (int) value, nullptr);
    }
    else if (property == Ids::LINE_LEVEL_MODE_ACTIVE)
    {
        applyLevelMode ((bool) value);
    }
    else if (property == Ids::PHANTOM_POWER_STATE)
    {
        osc.guiComponents.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, (bool) value ? 1.0 : 0.0, nullptr);
    }
    else if (property == Ids::ADAPTIVE_GAIN_MAX)
    {
        // A maximum that is not above the minimum pushes the minimum with it.
        const auto maximum = (float) (double) value;

        if (lastAdaptiveGainMin >= maximum && echo)
        {
            osc.sendOscMessage (Ids::ADAPTIVE_GAIN_MIN.toString(), maximum);
            lastAdaptiveGainMin = maximum;
        }

        if (echo)
            osc.sendOscMessage (Ids::ADAPTIVE_GAIN_MAX.toString(), maximum);

        lastAdaptiveGainMax = maximum;
    }
    else if (property == Ids::ADAPTIVE_GAIN_MIN)
    {
        const auto minimum = (float) (double) value;

        if (minimum >= lastAdaptiveGainMax && echo)
        {
            osc.sendOscMessage (Ids::ADAPTIVE_GAIN_MAX.toString(), minimum);
            lastAdaptiveGainMax = minimum;
        }

        if (echo)
            osc.sendOscMessage (Ids::ADAPTIVE_GAIN_MIN.toString(), minimum);

        lastAdaptiveGainMin = minimum;
    }
    else if (isPlainLiveNumber (property))
    {
        if (echo)
            osc.sendOscMessage (property.toString(), (float) (double) value);
    }
    else if (property == Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN)
    {
        const auto code = (int) value;
        equaliser.bandCodeChanged (code);

        if (echo)
            osc.sendOscMessage (Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN.toString(), code);
    }
    else if (property == Ids::GRAPHIC_EQ_GAINS)
    {
        equaliser.gainsTextChanged (value.toString());
    }

    // The bypass rule: a toggled bypass goes to the device while the link is up.
    if (DeviceSettings::isToggledBypass (property) && isUp() && echo)
        osc.sendOscMessage (property.toString(), (int) value != 0 ? 1.0f : 0.0f);
}
