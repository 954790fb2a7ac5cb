// The model trainer's face lists: which faces a drawing request takes. The
// wider and further lists are drawn only on request (the trainer asks for the
// further list only for the English sets), held-out faces never for training.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/train/glyph_samples.h"

namespace {

using lexiscope::train::Face;
using lexiscope::train::FacePath;
using lexiscope::train::RequestFacePaths;
using lexiscope::train::kFaces;
using lexiscope::train::SampleRequest;

const Face* FindFace(const std::string& file) {
    for (const Face& f : kFaces)
        if (file == f.file) return &f;
    return nullptr;
}

TEST(TrainerFaces, EachListIsDrawnOnlyWhenAskedFor) {
    struct Row {
        const char* file;
        bool heldOut, englishFaces, furtherFaces;
        bool drawn;
    };
    for (const Row& r : {
             Row{"DejaVuSans.ttf", false, false, false, true},             // the trainer's own list
             Row{"DejaVuSans.ttf", true, true, true, false},               // not in the held-out pass
             Row{"OpenSans-Regular.ttf", false, false, false, false},      // wider list, not asked
             Row{"OpenSans-Regular.ttf", false, true, false, true},
             Row{"OpenSans-Regular.ttf", false, false, true, false},
             Row{"PTS55F.ttf", false, true, false, false},                 // further list, not asked
             Row{"PTS55F.ttf", false, false, true, true},
             Row{"PTS55F.ttf", false, true, true, true},
             Row{"LinLibertine_R.otf", false, true, true, false},          // held out
             Row{"LinLibertine_R.otf", true, false, false, true},
         }) {
        SCOPED_TRACE(std::string(r.file) + (r.heldOut ? " held-out" : " training") +
                     (r.englishFaces ? " wider" : "") + (r.furtherFaces ? " further" : ""));
        const Face* f = FindFace(r.file);
        ASSERT_NE(f, nullptr);
        const std::string path = FacePath(f->file);
        ASSERT_FALSE(path.empty());
        SampleRequest req;
        req.heldOut = r.heldOut;
        req.englishFaces = r.englishFaces;
        req.furtherFaces = r.furtherFaces;
        const std::vector<std::string> paths = RequestFacePaths(req);
        EXPECT_EQ(std::find(paths.begin(), paths.end(), path) != paths.end(), r.drawn);
    }
}

// The further faces belong to the English sets alone: none is also on the
// wider list, which other sets may be drawn from, and none is held out.
TEST(TrainerFaces, FurtherFacesAreOnNoOtherList) {
    int further = 0;
    for (const Face& f : kFaces) {
        if (!f.englishInstanceOnly) continue;
        ++further;
        SCOPED_TRACE(f.file);
        EXPECT_FALSE(f.englishOnly);
        EXPECT_FALSE(f.heldOut);
    }
    EXPECT_EQ(further, 38);
}

}  // namespace
