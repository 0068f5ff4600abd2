#include "plugin/parameters.h"

void BuildParameterMap(const ParameterEntry* head, ParameterMap& map) noexcept {
    try {
        for (const ParameterEntry* node = head; node != nullptr; node = node->next) {
            if (node->key == nullptr || node->value == nullptr) continue;
            // emplace never overwrites: a key already present keeps the value of its first node.
            map.emplace(WideString(node->key), WideString(node->value));
        }
    } catch (...) {
        // Out of memory (or a fault translated into an exception): keep what was read so far.
    }
}
