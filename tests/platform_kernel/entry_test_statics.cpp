// A static object of a test plug-in, as the real one's read-only tables are. The test plug-ins link
// one copy of it before their module entry and one after, so that neither order of the objects on
// the link line can hide an attach that runs before a static initialiser, or a detach after a
// static destructor.
#include "entry_probe.h"

namespace {

struct StaticTables {
    StaticTables() { RecordEntryEvent("static"); }
    ~StaticTables() { RecordEntryEvent("~static"); }
    StaticTables(const StaticTables&) = delete;
    StaticTables& operator=(const StaticTables&) = delete;
} staticTables;

}  // namespace
