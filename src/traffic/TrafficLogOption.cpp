/*
 * Scans the arguments for the log option in both its spellings and opens the file it names. A
 * missing name or a file that will not open comes back as an error text with ok set to false;
 * without the option the result is ok and has no log.
 */
#include "traffic/TrafficLogOption.h"

TrafficLogOption::Result TrafficLogOption::fromArguments (const juce::StringArray& arguments)
{
    static const juce::String option { "--osc-log" };
    Result result;
    juce::String path;
    bool given = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == option)
        {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
            {
                result.ok = false;
                result.error = "quorvelControl: --osc-log needs a file name.";
                return result;
            }

            // Steps over the name so it is not read as an option itself. When the option is
            // repeated, the last name wins.
            path = arguments[++i];
            given = true;
        }
        else if (arguments[i].startsWith (option + "="))
        {
            path = arguments[i].fromFirstOccurrenceOf ("=", false, false);
            given = true;
        }
    }

    if (! given)
        return result;

    if (path.isEmpty())
    {
        result.ok = false;
        result.error = "quorvelControl: --osc-log needs a file name.";
        return result;
    }

    // A relative name is resolved against the working directory; an absolute one is used as it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::String why;
    result.log = TrafficLogFile::open (file, why);

    if (result.log == nullptr)
    {
        result.ok = false;
        result.error = "quorvelControl: cannot use the OSC log file: " + why;
    }

    return result;
}
