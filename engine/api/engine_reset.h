// The one test-only reset of the whole engine.
//
//   ResetEngineStateForTests   every process-wide value back to its start value
#pragma once

namespace lexiscope::api {

// Returns every process-wide engine value to its start value (tests only): the
// current image, loaded recognisers and their tables, mapped data files, the
// data folder and the cancel flag, and every test hook (scripted pipeline,
// CJK stand-in, line-pipeline hooks, pending allocation failure, the word rules' look-ups).
void ResetEngineStateForTests();

}  // namespace lexiscope::api
