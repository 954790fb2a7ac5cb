// The sorted StarDict index as the application reaches it: the conversion of
// an imported ".idx" into the engine's sorted index, the one open dictionary
// and its exact lookups (engine/stardict holds the code; see sorted_index.h
// for the file layout, the results and the query normalisation).
//
//   ConvertStarDictIndex, OpenStarDictMapping, CloseStarDictMapping,
//   LookupStarDict, LookupStarDictList, ReadStarDictDefinition, StarDictEntry
#pragma once

#include "engine/stardict/sorted_index.h"

namespace lexiscope::api {

using stardict::CloseStarDictMapping;
using stardict::ConvertStarDictIndex;
using stardict::LookupStarDict;
using stardict::LookupStarDictList;
using stardict::OpenStarDictMapping;
using stardict::ReadStarDictDefinition;
using stardict::StarDictEntry;
using stardict::kMaxListEntries;

}  // namespace lexiscope::api
