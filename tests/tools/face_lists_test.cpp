// The model trainer's face lists: which faces a drawing request takes. The
// wider and further lists are drawn only on request (another set than the
// English ones takes a face of them only when it draws all the set's
// letters), held-out faces never for training.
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

// The further faces are on no other list and none is held out.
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

// Another set's request for the further faces takes those that draw every
// one of its letters: a face that lacks one is left out.
TEST(TrainerFaces, AnotherSetTakesTheFurtherFacesThatDrawAllItsLetters) {
    const Face* f = FindFace("PTS55F.ttf");
    ASSERT_NE(f, nullptr);
    const std::string path = FacePath(f->file);
    ASSERT_FALSE(path.empty());
    struct Row {
        const char* what;
        std::vector<uint32_t> letters;
        bool drawn;
    };
    for (const Row& r : {
             Row{"no letters asked: not drawn", {}, false},
             Row{"letters the face draws", {'a', 'z', 0x00E9, 0x00F6}, true},
             Row{"a letter no Latin face draws", {'a', 0x4E00}, false},
         }) {
        SCOPED_TRACE(r.what);
        SampleRequest req;
        req.furtherFaceLetters = r.letters;
        const std::vector<std::string> paths = RequestFacePaths(req);
        EXPECT_EQ(std::find(paths.begin(), paths.end(), path) != paths.end(), r.drawn);
        // The wider list is not drawn by such a request.
        const Face* wider = FindFace("OpenSans-Regular.ttf");
        ASSERT_NE(wider, nullptr);
        EXPECT_EQ(std::find(paths.begin(), paths.end(), FacePath(wider->file)), paths.end());
    }
}

}  // namespace
