/*
 * Walks the system's interface list once per query and answers from that snapshot. Addresses and
 * MACs arrive as separate records, so Read_Adapters collects both and Get_MAC_By_IP joins them by
 * adapter name; Get_Local_IP needs the addresses alone. Nothing is cached, so an address change
 * shows at the next call.
 */
#include "common/host_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "platform/text.h"

namespace {

// The adapters' IPv4 addresses and hardware addresses, read afresh: loopback and adapters that
// are down are left out, as the system's adapter list leaves them out.
struct Adapter_Address {
    std::string name;
    std::string ip;
};

bool Read_Adapters(std::vector<Adapter_Address>* addresses,
                   std::map<std::string, std::string>* macs) {
    // getifaddrs allocates the whole list; names and texts are copied into strings below because
    // freeifaddrs releases it before the return.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface can be listed without an address, so the null test must come before
        // sa_family is read.
        if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_LOOPBACK) != 0 ||
            (a->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        if (a->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr) {
                addresses->push_back({a->ifa_name, text});
            }
        } else if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // Only six-byte hardware addresses fit the twelve-digit form: bytes 0, 26, 43, 60, 77,
            // 94 become "001A2B3C4D5E".
            if (ll->sll_halen == 6) {
                const unsigned char* m = ll->sll_addr;
                (*macs)[a->ifa_name] =
                    plat::Format("%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
            }
        }
    }
    freeifaddrs(list);
    return true;
}

}  // namespace

bool Get_Host_Name(std::string* out) {
    // The spare byte stays zero because gethostname is given one less than the size, so a cut-off
    // name is still terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
        *out = "No Name";
        return false;
    }
    *out = name;
    return true;
}

bool Get_Local_IP(std::string* out) {
    std::vector<Adapter_Address> addresses;
    std::map<std::string, std::string> macs;
    if (!Read_Adapters(&addresses, &macs)) {
        return false;
    }
    for (const Adapter_Address& a : addresses) {
        if (a.ip != "0.0.0.0") {
            *out = a.ip;
            return true;
        }
    }
    return false;
}

bool Get_MAC_By_IP(std::string_view ip, std::string* mac) {
    std::vector<Adapter_Address> addresses;
    std::map<std::string, std::string> macs;
    if (!Read_Adapters(&addresses, &macs)) {
        return false;
    }
    for (const Adapter_Address& a : addresses) {
        if (a.ip.empty() || a.ip == "0.0.0.0" || a.ip != ip) {
            continue;
        }
        auto it = macs.find(a.name);
        // An adapter without a hardware address (a tunnel) reads as zeros.
        *mac = it != macs.end() ? it->second : "000000000000";
        return true;
    }
    return false;
}
