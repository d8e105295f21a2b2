#pragma once

namespace orvantis::probe
{

// orvantis-probe --remote [USER@]HOST [--port N] [--identity FILE] --json: connects through the ssh
// backend with key login, prints INIT's hardware and profile and one full tick, then disconnects.
// Exits non-zero with the classified error text on failure. argv[1] is "--remote".
int runRemote(int argc, char** argv);

}
