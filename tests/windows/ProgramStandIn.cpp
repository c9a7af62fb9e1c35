// quorvelDeviceSim.exe, oscsend.exe and oscdump.exe for the Windows build of
// the tests: the simulator and liblo's tools are Linux programs, so the liblo
// peer host runs the one this file is named after, on this machine, with
// these arguments. Its output comes out here, it ends with the same exit code,
// and it is stopped when this process ends (the host sees the link close).

#include "LibloLink.h"
#include "LibloWire.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main (int argc, char** argv)
{
    // The simulator's lines as it wrote them, without CR added.
    _setmode (_fileno (stdout), _O_BINARY);

    auto host = LibloLink::connectToHost();

    if (host == nullptr)
        return 1;

    // The program's own name, without folder and ".exe".
    std::string name = argv[0];
    name = name.substr (name.find_last_of ("\\/") == std::string::npos ? 0 : name.find_last_of ("\\/") + 1);

    if (name.size() > 4 && (name.compare (name.size() - 4, 4, ".exe") == 0 || name.compare (name.size() - 4, 4, ".EXE") == 0))
        name.resize (name.size() - 4);

    auto request = "RUN " + name + " " + std::to_string (argc - 1);

    for (int i = 1; i < argc; ++i)
        request += " " + LibloWire::toHex (argv[i], std::strlen (argv[i]));

    if (! host->writeLine (request))
        return 1;

    std::string line;

    while (host->readLine (line))
    {
        const auto words = LibloWire::split (line);
        std::string bytes;

        if (words.size() == 2 && words[0] == "OUT" && LibloWire::fromHex (words[1], bytes))
        {
            std::fwrite (bytes.data(), 1, bytes.size(), stdout);
            std::fflush (stdout);
        }
        else if (words.size() == 2 && words[0] == "EXIT")
        {
            return std::atoi (words[1].c_str());
        }
    }

    std::fprintf (stderr, "%s: lost the liblo peer host that runs it\n", name.c_str());
    return 1;
}
