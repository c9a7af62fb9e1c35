#include "connection/ConnectionPanel.h"

#include <gtest/gtest.h>

TEST (IpAddressValidation, TableOfAddressesWithAndWithoutPrefixLength)
{
    struct Case
    {
        const char* text;
        ErrorCode withoutSuffix; // allowCidr false
        ErrorCode withSuffix;    // allowCidr true
    };

    const Case cases[] = {
        // Which texts are addresses is Ipv4Address's table; here what the
        // panel makes of them: blanks around the parts, the error to show.
        { "192.168.1.250", SUCCESS, SUCCESS },
        { " 192.168.1.250 ", SUCCESS, SUCCESS },
        { "256.1.1.1", INVALID_IP_FORMAT, INVALID_IP_FORMAT_WITH_CIDR },
        { "", INVALID_IP_FORMAT, INVALID_IP_FORMAT_WITH_CIDR },
        { "   ", INVALID_IP_FORMAT, INVALID_IP_FORMAT_WITH_CIDR },

        // A suffix is only accepted where it is allowed.
        { "10.0.0.1/24", INVALID_IP_FORMAT, SUCCESS },
        { "10.0.0.1/32", INVALID_IP_FORMAT, SUCCESS },
        { "10.0.0.1/0", INVALID_IP_FORMAT, SUCCESS },
        { "10.0.0.1/ 16 ", INVALID_IP_FORMAT, SUCCESS },
        { "10.0.0.1/024", INVALID_IP_FORMAT, SUCCESS },
        { "10.0.0.1/33", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },
        { "10.0.0.1/40", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },
        { "10.0.0.1/99999999999999999999", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },

        // The prefix length must be plain digits.
        { "10.0.0.1/-1", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },
        { "10.0.0.1/abc", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },
        { "10.0.0.1/1x", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },
        { "10.0.0.1/+5", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },
        { "10.0.0.1/2 4", INVALID_IP_FORMAT, INVALID_CIDR_VALUE },

        // Empty parts are dropped before counting.
        { "10.0.0.1/", SUCCESS, SUCCESS },
        { "/24", INVALID_IP_FORMAT, INVALID_IP_FORMAT_WITH_CIDR },
        { "10.0.0.1/24/8", INVALID_IP_FORMAT, INVALID_IP_FORMAT_WITH_CIDR },
        { "300.0.0.1/24", INVALID_IP_FORMAT, INVALID_IP_FORMAT_WITH_CIDR },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ConnectionPanel::isValidIpAddress (c.text, false), c.withoutSuffix);
        EXPECT_EQ (ConnectionPanel::isValidIpAddress (c.text, true), c.withSuffix);
    }
}
