// The engine classes built into this program. An engine type whose class is
// not listed here has no engine: the lookup controller reports it as missing.
#include "app/dictionary/engine_registry.h"

namespace lexiscope::dictionary {

std::vector<EngineClass> BuiltInEngineClasses() {
    std::vector<EngineClass> classes;
    return classes;
}

}  // namespace lexiscope::dictionary
