#pragma once

#include "common/ErrorCode.h"
#include "link/EqualiserBands.h"
#include "link/OSCInterface.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <optional>

// Everything one device needs, whether or not a window shows it: its OSC link
// and trees, the connect procedure, the heartbeat that watches the link (and
// brings it back by itself when asked to), the level mode learnt from the
// device, a pending level-switch request, and the device's side of the
// dispatcher: every change of its device state tree that must reach the
// device is sent from here, so a device behaves the same on the wire shown or
// not. It knows no window: what happens by itself is told to its listeners,
// and errors are values.
class DeviceLink : private juce::ValueTree::Listener,
                   private juce::MultiTimer
{
public:
    enum class Status
    {
        disconnected, // "Status: Disconnected"
        connecting,   // "Status: Connecting..."
        connected,    // "Status: Connected"
        unreachable   // "Could not reach quorvel. Verify IP-address and reconnect."
    };

    // Told on the message thread, after the link has done its own part.
    struct Listener
    {
        virtual ~Listener() = default;

        // The status changed, or the link was opened or closed; and at each
        // heartbeat tick while unreachable (whether it asks by itself may change).
        virtual void linkStatusChanged (DeviceLink&) {}

        // Each transition into Connected: the link has withdrawn a pending
        // level request (wasRequestPending tells whether there was one).
        virtual void linkCameUp (DeviceLink&, bool /*wasRequestPending*/) {}

        // A state request went out on a live link.
        virtual void linkHeartbeatTicked (DeviceLink&) {}

        // A send failed; byItself when the link's own timers or the device's
        // messages set it off rather than a call from outside. Also kept as
        // the last error.
        virtual void linkErrorReported (DeviceLink&, ErrorCode, bool /*byItself*/) {}

        // The level mode was learnt (changedFromKnown false) or changed from
        // a known one; any writes that follow a change are done.
        virtual void linkLevelModeApplied (DeviceLink&, bool /*lineLevel*/, bool /*changedFromKnown*/) {}

        // The level-switch request was sent, withdrawn or carried out.
        virtual void linkLevelRequestChanged (DeviceLink&) {}

        // A property of one of the device's two trees changed, and the link has
        // done its part (sent it, pushed the other end of the range, staged the
        // reported value). Told in this order for every change, nested changes
        // included, which the order of a tree's own listeners does not promise.
        virtual void linkTreeChanged (DeviceLink&, juce::ValueTree& /*tree*/, const juce::Identifier& /*property*/) {}

        // The device kept its own value of a setting the user changed (see getRefusal).
        virtual void linkSettingRefused (DeviceLink&) {}
    };

    // A lone link with its own receive socket and traffic recorder.
    DeviceLink();

    // A link in a fleet, sharing the fleet's receive socket and recorder.
    DeviceLink (OSCDatagramReceiver& sharedReceiver, TrafficRecorder& sharedTraffic);

    ~DeviceLink() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // The device's OSC link, its two trees and its user-change guard.
    OSCInterface oscInterface;

    //==========================================================================
    // Who the device is. The fleet keeps names unique and addresses single.
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getAddress() const noexcept { return address; } // as typed; may be invalid
    void setName (const juce::String& newName) { name = newName; }
    void setAddress (const juce::String& newAddress) { address = newAddress; }

    //==========================================================================
    // The connect procedure. Opens the sending direction to the device, tells
    // it the computer's address and opens the receiving direction; the
    // heartbeat starts when both are open. Returns the last step's code and
    // shows nothing. A sender left open by an earlier failed receiver step is
    // connected again from scratch.
    ErrorCode connect (const juce::String& deviceIp, int devicePort, const juce::String& computerIp, int computerPort);

    // Closes the link; the device state tree keeps all but the version.
    ErrorCode disconnect();

    // Open (the connect button then disconnects): the receiving direction is open.
    bool isOpen() const noexcept { return oscInterface.receiverPort != -1; }

    // Up: both directions open and the device answered (or has not been found silent yet).
    bool isUp() const noexcept { return oscInterface.isConnected.load() != 0; }

    Status getStatus() const noexcept { return status; }

    // Whether the link brings a silent device back by itself. While a window
    // shows the device, the window's tick box may answer instead (read at each use).
    void setAutoReconnect (bool shouldReconnect) { autoReconnect = shouldReconnect; }
    bool getAutoReconnect() const { return autoReconnectSource != nullptr ? autoReconnectSource() : autoReconnect; }
    std::function<bool()> autoReconnectSource;

    // Both directions open, the device silent, and the link asking for it by itself.
    bool isRetrying() const;

    //==========================================================================
    // The heartbeat: every period a state request, and the answer window
    // later a check whether the device answered. Driven by the link's own
    // timers; public so that tests can step it.
    void heartbeatTick();
    void heartbeatCheck();

    static constexpr int heartbeatPeriodMs = 1200;
    static_assert (UserChangeGuard::agreementMilliseconds == 3.0 * heartbeatPeriodMs);
    static constexpr int answerWindowMs = 400;

    // How long after a connect the first tick comes (the fleet spreads the
    // ticks of several devices over the period); the period when not set.
    std::function<int()> firstTickDelay;

    bool isHeartbeatRunning() const { return isTimerRunning (heartbeatTimerId); }
    bool isAnswerWindowOpen() const { return isTimerRunning (answerWindowTimerId); }
    void cancelAnswerWindow() { stopTimer (answerWindowTimerId); } // for stepping the heartbeat by hand

    // When the next tick is due (juce::Time::getMillisecondCounterHiRes), while the heartbeat runs.
    double getNextTickAt() const noexcept { return nextTickAt; }

    // What a heartbeat timer call at `now` does for a tick due at `dueAt`: tick
    // or not, and when the next tick is due. JUCE's timer can call early (by as
    // long as its thread had been waiting when the timer started) or late (a
    // busy message thread), so the ticks keep their own times: the moments the
    // fleet spread them over stay where they were put.
    struct TickPlan
    {
        bool tickNow = false;
        double nextDueAt = 0.0;
    };

    static TickPlan planHeartbeat (double now, double dueAt, int periodMs);

    int heartbeatCounter = 0;

    //==========================================================================
    // The level mode: learnt at the first report after each connect (nothing is
    // sent then); a change from a known mode resets the pre-amp and the range.
    std::optional<bool> getLearntLineLevelMode() const noexcept { return learntLineLevelMode; }

    // The mode the window shows for the device: the last one learnt or applied
    // (mic level before the first report).
    bool isLineLevelModeShown() const noexcept { return shownLineLevelMode; }

    // Asks for (1) or withdraws (0) the switch at the device's next reboot;
    // always sends. True when an error was reported.
    bool sendLevelSwitchRequest (int value);
    bool isLevelSwitchRequested() const noexcept { return levelSwitchRequested; }

    //==========================================================================
    // The range the link last sent (a new end that crosses the other pushes it).
    float lastAdaptiveGainMin = 0.0f;  // the ends of the mic-level scale, so a first
    float lastAdaptiveGainMax = 16.0f; // report inside it moves no other thumb

    // The equaliser's bands as its sliders hold them.
    EqualiserBands equaliser;

    //==========================================================================
    // For the list of devices.
    struct Health
    {
        double lastAnswerAt = 0.0;           // ms counter of the last message from the device; 0 before any
        double lastRoundTripMs = -1.0;       // from the last state request to the first message after it; -1 before any
        double unansweredShareLastMinute = 0.0; // state requests of the last minute that met no answer in their window
        ErrorCode lastError = SUCCESS;       // the last error the link met by itself
        double lastErrorAt = 0.0;
        juce::uint64 messagesSent = 0, messagesReceived = 0;
    };

    Health getHealth() const;

    // Forgets the last error (the list has shown it).
    void clearLastError() { lastError = SUCCESS; }

    // The last setting whose user's value the device did not take, while the
    // link has been open since.
    struct Refusal
    {
        juce::Identifier setting; // as the device reports it
        int band = -1;            // an equaliser band (0 to 22), otherwise -1
        double at = 0.0;          // ms counter; 0 when there is none
    };

    const Refusal& getRefusal() const noexcept { return refusal; }

private:
    static constexpr int heartbeatTimerId = 0;
    static constexpr int answerWindowTimerId = 2;

    void timerCallback (int timerId) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void deviceStateChanged (const juce::Identifier& property);
    void applyLevelMode (bool lineLevel);
    void setStatus (Status newStatus);
    void startHeartbeat();
    void stopHeartbeat();
    void messageArrived();
    void reportError (ErrorCode code);
    void recordAnswer (bool answered);
    void setUp();

    juce::String name, address;
    juce::String computerIp; // the address the device was told to answer to
    Status status = Status::disconnected;
    bool autoReconnect = false;
    std::optional<bool> learntLineLevelMode;
    bool shownLineLevelMode = false;
    bool levelSwitchRequested = false;
    double nextTickAt = 0.0;

    // Health.
    double lastAnswerAt = 0.0, lastRequestAt = 0.0, lastRoundTripMs = -1.0;
    bool answeredSinceRequest = false;
    std::deque<std::pair<double, bool>> recentRequests; // when, answered
    ErrorCode lastError = SUCCESS;
    double lastErrorAt = 0.0;
    int byItselfDepth = 0; // inside the link's own timers or the device's messages
    Refusal refusal;

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceLink)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceLink)
};
