// The schema table: one row per name, with the newest version read.
#include "OtioSchema.h"
#include <cstdlib>

namespace moxhost::otio {
namespace {

struct Row {
    const char* name;
    int newest;
    Schema schema;
};

// Effect and TimeEffect are generic effects (their kind in effect_name); Marker.1 and
// SerializableCollection are known so that their messages name them rightly.
constexpr Row kRows[] = {
    {"Timeline", 1, Schema::Timeline},
    {"Stack", 1, Schema::Stack},
    {"Track", 1, Schema::Track},
    {"Clip", 2, Schema::Clip},
    {"Gap", 1, Schema::Gap},
    {"Transition", 1, Schema::Transition},
    {"ExternalReference", 1, Schema::ExternalReference},
    {"MissingReference", 1, Schema::MissingReference},
    {"GeneratorReference", 1, Schema::GeneratorReference},
    {"ImageSequenceReference", 1, Schema::ImageSequenceReference},
    {"LinearTimeWarp", 1, Schema::LinearTimeWarp},
    {"FreezeFrame", 1, Schema::FreezeFrame},
    {"Effect", 1, Schema::Effect},
    {"TimeEffect", 1, Schema::Effect},
    {"Marker", 2, Schema::Marker},
    {"RationalTime", 1, Schema::RationalTime},
    {"TimeRange", 1, Schema::TimeRange},
    {"SerializableCollection", 1, Schema::Collection},
};

}  // namespace

SchemaInfo LookUpSchema(const std::string& text) {
    SchemaInfo info;
    info.text = text;
    const std::size_t dot = text.rfind('.');
    info.name = text.substr(0, dot);
    if (dot != std::string::npos) info.version = std::atoi(text.c_str() + dot + 1);
    for (const Row& row : kRows) {
        if (info.name != row.name) continue;
        info.newest = row.newest;
        if (info.version >= 1) info.schema = info.version <= row.newest ? row.schema : Schema::TooNew;
        return info;
    }
    return info;
}

}  // namespace moxhost::otio
