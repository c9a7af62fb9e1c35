/*
 * Translates between OSC messages and the values the device works with. Incoming messages are read
 * in two ways: describe turns every argument into log text, while firstArgument reduces the first
 * one to a number or a text. messageFor goes the other way and builds a one-argument message from
 * a state.
 */
#include "SimMessages.h"

namespace SimMessages
{
    std::string describe (lo_message message)
    {
        const auto* types = lo_message_get_types (message);
        auto** argv = lo_message_get_argv (message);
        const auto argc = lo_message_get_argc (message);
        // The type tags come first, then one piece per argument: an int 3 and a float 0.25 give
        // "if 3 0.25".
        std::string text = types != nullptr ? types : "";

        for (int i = 0; i < argc; ++i)
        {
            const auto* arg = argv[i];
            text += ' ';

            switch (types[i])
            {
                case 'i': text += std::to_string (arg->i); break;
                case 'h': text += std::to_string (arg->h); break;
                case 'f': text += StateValue::formatNumber (static_cast<double> (arg->f)); break;
                case 'd': text += StateValue::formatNumber (arg->d); break;
                case 's':
                // liblo stores the text in place, so the address of s is the start of the C
                // string.
                case 'S': text += StateValue::quote (&arg->s); break;
                case 'b': text += "<blob " + std::to_string (lo_blob_datasize (const_cast<lo_arg*> (arg))) + " bytes>"; break;
                default: text += std::string ("<") + types[i] + ">"; break;
            }
        }

        return text;
    }

    DeviceState::Argument firstArgument (lo_message message)
    {
        DeviceState::Argument argument;
        const auto* types = lo_message_get_types (message);

        if (lo_message_get_argc (message) < 1 || types == nullptr)
            return argument;

        const auto* arg = lo_message_get_argv (message)[0];
        argument.type = types[0];

        switch (types[0])
        {
            case 'i': argument.isNumber = true; argument.number = arg->i; break;
            case 'h': argument.isNumber = true; argument.number = static_cast<double> (arg->h); break;
            case 'f': argument.isNumber = true; argument.number = static_cast<double> (arg->f); break;
            case 'd': argument.isNumber = true; argument.number = arg->d; break;
            // T and F carry no data in OSC; the tag alone is the value, read here as 1 and 0.
            case 'T': argument.isNumber = true; argument.number = 1.0; break;
            case 'F': argument.isNumber = true; argument.number = 0.0; break;
            case 's':
            case 'S': argument.isText = true; argument.text = &arg->s; break;
            // Other tags, such as a blob, leave both flags false but keep their type, which sets
            // them apart from no argument.
            default: break;
        }

        return argument;
    }

    lo_message messageFor (const StateValue& value)
    {
        auto message = lo_message_new();

        switch (value.type)
        {
            case 'i': lo_message_add_int32 (message, value.intValue); break;
            case 'f': lo_message_add_float (message, value.floatValue); break;
            default: lo_message_add_string (message, value.text.c_str()); break;
        }

        return message;
    }
} // namespace SimMessages
