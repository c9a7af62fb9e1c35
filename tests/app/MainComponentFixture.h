#pragma once

#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "app/AppSettings.h"
#include "app/MainComponent.h"

#include <gtest/gtest.h>

#include <memory>

// A main component with its own temporary settings file, and helpers to act as
// the device: reports go in through the OSC interface as if they had arrived on
// the wire; what the program sends lands at a liblo peer.
struct MainComponentFixture
{
    MainComponentFixture()
    {
        properties.setStorageParameters (AppSettings::makeOptions());
    }

    ~MainComponentFixture() { endRun(); }

    juce::PropertiesFile& settings() { return *properties.getUserSettings(); }

    // Closes the main component as the program ends and writes the settings file.
    void endRun()
    {
        main.reset();
        properties.closeFiles();
    }

    // A value as the settings file on disk holds it ("<missing>" when it does not).
    static juce::String storedSetting (const juce::Identifier& key)
    {
        const auto xml = juce::parseXML (AppSettings::getSettingsFile());
        auto* entry = xml != nullptr ? xml->getChildByAttribute ("name", key.toString()) : nullptr;
        return entry != nullptr ? entry->getStringAttribute ("val") : juce::String ("<missing>");
    }

    MainComponent& create (MainComponent::RunAddresses runAddresses = {})
    {
        main = std::make_unique<MainComponent> (settings(), std::move (runAddresses));
        return *main;
    }

    // Opens the sending direction to the peer and marks the link up, as the connect procedure would.
    void linkSenderToPeer()
    {
        TestHelpers::linkSenderTo (main->oscInterface(), peer.getPort());
    }

    void report (const juce::String& name, const juce::OSCArgument& argument)
    {
        juce::OSCMessage message { juce::OSCAddressPattern ("/quorvel/" + name) };
        message.addArgument (argument);
        main->oscInterface().oscMessageReceived (message);
    }

    void reportInt (const juce::String& name, int value) { report (name, juce::OSCArgument ((juce::int32) value)); }
    void reportFloat (const juce::String& name, float value) { report (name, juce::OSCArgument (value)); }
    void reportString (const juce::String& name, const juce::String& value) { report (name, juce::OSCArgument (value)); }

    // What the program sent to the peer since the last call, as "address types args"
    // lines. Posted notifications run first; then a marker goes out last through the
    // program's own socket, and once it has arrived, so has everything sent before it.
    // Sends that wait for a timer are not in it: wait for those with peer.waitForMessages.
    juce::StringArray sent()
    {
        TestHelpers::runPostedMessages();

        if (main != nullptr && main->oscInterface().senderPort != -1)
        {
            const auto marker = markerPrefix + juce::String (++markersSent);
            EXPECT_TRUE (main->oscInterface().sender.send (juce::OSCMessage { juce::OSCAddressPattern (marker) }));
            EXPECT_TRUE (TestHelpers::pumpUntil ([&]
                                                 {
                                                     for (const auto& m : peer.getMessages())
                                                         if (m.address == marker)
                                                             return true;

                                                     return false;
                                                 },
                                                 10000))
                << "the marker did not arrive";
        }

        juce::StringArray lines;

        for (const auto& m : peer.getMessages())
            if (! m.address.startsWith (markerPrefix))
                lines.add (OscTestPeer::describe (m));

        peer.clear();
        return lines;
    }

    TestHelpers::ScopedConfigHome config;
    juce::ApplicationProperties properties;
    OscTestPeer peer;
    std::unique_ptr<MainComponent> main;

private:
    const juce::String markerPrefix { "/test/marker" };
    int markersSent = 0;
};
