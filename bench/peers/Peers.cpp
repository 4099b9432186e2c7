// The libraries built into this program, ours first. CMake defines TARVO_PEER_<NAME> for each
// library that it found; the others have no adapter here.
#include "bench/peers/Peer.h"

namespace tarvo_peers {

#ifndef TARVO_PEER_INIH
std::unique_ptr<Peer> MakeInih() {
    return nullptr;
}
#endif
#ifndef TARVO_PEER_SIMPLEINI
std::unique_ptr<Peer> MakeSimpleIni() {
    return nullptr;
}
#endif
#ifndef TARVO_PEER_GKEYFILE
std::unique_ptr<Peer> MakeGKeyFile() {
    return nullptr;
}
#endif
#ifndef TARVO_PEER_QSETTINGS
std::unique_ptr<Peer> MakeQSettings() {
    return nullptr;
}
#endif
#ifndef TARVO_PEER_SYSTEM
std::unique_ptr<Peer> MakeSystemProfile() {
    return nullptr;
}
#endif

std::vector<std::unique_ptr<Peer>> MakePeers() {
    std::vector<std::unique_ptr<Peer>> peers;
    for (auto make :
         {MakeOurs, MakeInih, MakeSimpleIni, MakeGKeyFile, MakeQSettings, MakeSystemProfile}) {
        if (auto peer = make())
            peers.push_back(std::move(peer));
    }
    return peers;
}

} // namespace tarvo_peers
