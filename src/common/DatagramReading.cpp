#include "common/DatagramReading.h"

bool stopReadingDatagrams (juce::Thread& thread, juce::DatagramSocket& socket, int timeoutMs)
{
    thread.signalThreadShouldExit();
    socket.shutdown();
    return thread.stopThread (timeoutMs);
}
