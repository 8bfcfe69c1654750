/*
 * Maps lower-cased program names to behaviour functions, and writes text straight to the standard
 * output and error descriptors, unbuffered.
 */
#include <unistd.h>

#include <map>

#include "platform/text.h"
#include "sim/tools/standin.h"

namespace standin {
namespace {

std::map<std::string, Behaviour>& Registry() {
    // Built on first use, so registrations made by static initialisers in other source files find
    // it ready whatever their order.
    static std::map<std::string, Behaviour> registry;
    return registry;
}

void Write_Fd(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n <= 0) {
            return;  // the reader went away: nothing more to say
        }
        // write() may take only part of the text; the loop sends the rest.
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

bool Register_Behaviour(std::string_view name, Behaviour behaviour) {
    // The first registration of a name wins; a duplicate changes nothing and returns false.
    return Registry().emplace(plat::To_Lower(name), behaviour).second;
}

Behaviour Find_Behaviour(std::string_view name) {
    auto it = Registry().find(plat::To_Lower(name));
    return it == Registry().end() ? nullptr : it->second;
}

void Out(std::string_view text) {
    Write_Fd(1, text);
}

void Err(std::string_view text) {
    Write_Fd(2, text);
}

}  // namespace standin
