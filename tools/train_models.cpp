// Model trainer of the alphabetic recogniser: renders every class of an
// instance from Debian font faces, fits each model set (projection, means,
// dequantisation table, prototypes) and writes it in the engine's model-set
// format under data/models/, with a measurement report per set under
// tools/model_reports/. Deterministic: the same fonts give the same bytes.
//
//   train_models                 rebuild every model set and report
//   train_models --set eng ...   rebuild only the named sets
//   train_models --check         rebuild in memory and compare with the files
//   options: --out DIR, --reports DIR, --threads N; fitting experiments:
//     --alpha A (dimension weight power), --ridge R, --target D (calibration
//     median), --clamp F (share of weights allowed to clamp), --epochs E,
//     --rate S and --window W (prototype refinement passes, first step and
//     the relative distance difference below which a sample moves nothing;
//     each set has its own, the English sets 8 passes, the others 4),
//     --lookalike-pull 0|1 (look-alike classes kept near their own samples),
//     --english-faces 0|1 (the English sets' classes also from the wider
//     family list; on for the committed sets), --further-faces 0|1 (and from
//     further training-half families drawn for the English sets alone; on
//     for the committed sets); neither reaches another set,
//     --further-min-size N (the further faces' letters drawn only at the
//     training sizes of N px and up, the pen's; 24 unless told, 0 draws
//     every size; their ligature pieces and screen text keep every size),
//     --ligature-pieces 0|1 (letters cut from the faces' ligatures; on for
//     the committed sets), --ligature-sets LIST (the sets taught those
//     letters, by the name of the set that draws them: eng, weu, eeu, tr;
//     default eng, weu and eeu),
//     --piece-overlap P (the least overlap in percent of a ligature piece
//     with the face's own letter for the ligature to be used; 0 keeps every
//     cut), --screen-glyphs 0|1 (the English sets also learn 10-18 px screen
//     text binarised at double size by the screen road; on for the committed
//     sets; the letters-and-digits sets never do), --screen-sets LIST (the
//     other sets that learn screen text, each class between letters of its
//     own languages: weu, eeu, tr, gr, ru; default eeu and weu),
//     --wider-faces LIST (the other sets also drawn from the faces of the
//     wider family list that draw every letter of the set; default gr and ru),
//     --further-sets LIST (the other sets also drawn from the further
//     families' faces that draw every letter of the set, their own letters at
//     the sizes --further-min-size allows; default weu and eeu),
//     --frequency-weight P (the English sets' prototypes given out with each
//     class's fall in clustering cost weighted by its share of English prose
//     over the mean share, to the power P; 0.5 unless told, 0 weighs every
//     class alike; other sets are never weighted),
//     --fit-seed N (added to each set's own seed of the prototype clustering
//     and refinement; 0, the committed fits, unless told: other values show
//     how far the fit alone moves a measurement)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/model_set.h"
#include "engine/alphabetic/position_flags.h"
#include "tools/train/class_frequency.h"
#include "tools/train/evaluate.h"
#include "tools/train/glyph_samples.h"
#include "tools/train/model_fit.h"
#include "tools/train/screen_samples.h"

#ifndef LEXISCOPE_SOURCE_DIR
#define LEXISCOPE_SOURCE_DIR "."
#endif

namespace {

using namespace lexiscope;
using namespace lexiscope::train;
using al::InstanceId;

// Training and held-out sizes in pixels (em size), and the degradations.
const std::vector<int> kTrainSizes = {10, 12, 15, 19, 24, 30, 40, 56};
const std::vector<int> kHeldOutSizes = {14, 18, 24, 32, 40, 48};
const std::vector<Variant> kTrainVariants = {Variant::kClean, Variant::kSoft, Variant::kNoisyRotated,
                                             Variant::kDilated, Variant::kEroded};
const std::vector<Variant> kHeldOutVariants = {Variant::kClean, Variant::kSoft, Variant::kNoisyRotated,
                                               Variant::kDilated};
// Promotion factors (tenths) of the line's position re-ranking for a mark:
// a fitting candidate wins within 1.8 times the best distance, a look-alike
// partner within twice.
constexpr uint64_t kMarkFactor = 18;
constexpr uint64_t kPartnerFactor = 20;
// Punctuation counted with letters and digits in the accuracy.
constexpr const char kCommonPunctuation[] = "!\"'(),-./:;?";
// Alnum's second set: classes 0..9 stand for primary 52..61, 10..13 for A..D.
constexpr int kAlnumSecondSource[al::kAlnumSecondSetClasses] = {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 26, 27, 28, 29};

enum class SetKind { kPrimary, kSecond, kAlnumPrimary, kAlnumSecond };

// Distance scale: the median own-class distance of the clean training glyphs.
// Pulling look-alike classes onto their own samples brings many training
// glyphs very close, so the English sets aim higher to keep held-out correct
// glyphs near 1430, the scale the recogniser's thresholds assume.
constexpr double kDefaultCalibration = 1500;
constexpr double kEnglishCalibration = 1560;

// One model set to build: its file name, the instance whose classes are
// drawn (the letters-and-digits sets reuse the English renders), and how.
struct SetSpec {
    const char* name;          // file "<name>.lxm" and report "<name>.txt"
    InstanceId instance;       // instance the set belongs to
    InstanceId drawn;          // instance whose classes are rendered
    SetKind kind;
    uint32_t seed;
    double refineWindow;  // prototype refinement window
    double refineRate;    // and first step
    bool lookalikePull = false;  // refinement keeps look-alike classes near their own samples
    double calibration = kDefaultCalibration;  // median own-class distance of clean training glyphs
    int refineEpochs = kRefineEpochs;          // prototype refinement passes
    bool proseWeighted = false;  // prototypes shared out by the classes' share of English prose
};

// The English sets refine with a smaller first step and keep look-alike
// classes near their own samples: the line reader's English context rules
// (O or 0 in a digit run, I/l/1) judge those classes by small distance
// margins between them. They refine for more passes: their material (more
// faces, screen text) keeps improving small-text readings past the usual four.
constexpr double kEnglishRate = 0.02;
constexpr int kEnglishEpochs = 8;

const SetSpec kSets[] = {
    {"eng", InstanceId::kEng, InstanceId::kEng, SetKind::kPrimary, 11, kRefineWindow, kEnglishRate, true,
     kEnglishCalibration, kEnglishEpochs, true},
    {"eng2", InstanceId::kEng, InstanceId::kEng, SetKind::kSecond, 12, kRefineWindow, kEnglishRate, true,
     kEnglishCalibration, kEnglishEpochs, true},
    {"alnum", InstanceId::kAlnum, InstanceId::kEng, SetKind::kAlnumPrimary, 13, kRefineWindow, kRefineRate},
    {"alnum2", InstanceId::kAlnum, InstanceId::kEng, SetKind::kAlnumSecond, 14, kRefineWindow, kRefineRate},
    {"weu", InstanceId::kWeu, InstanceId::kWeu, SetKind::kPrimary, 22, kRefineWindow, kRefineRate},
    {"eeu", InstanceId::kEeu, InstanceId::kEeu, SetKind::kPrimary, 31, kRefineWindow, kRefineRate},
    {"tr", InstanceId::kTr, InstanceId::kTr, SetKind::kPrimary, 41, kRefineWindow, kRefineRate},
    {"gr", InstanceId::kGr, InstanceId::kGr, SetKind::kPrimary, 51, kRefineWindow, kRefineRate},
    {"ru", InstanceId::kRu, InstanceId::kRu, SetKind::kPrimary, 61, kRefineWindow, kRefineRate},
    {"vi", InstanceId::kVi, InstanceId::kVi, SetKind::kPrimary, 71, kRefineWindow, kRefineRate},
};

// Sets whose instance's letters are also cut from the ligatures of its own
// training faces (named by the set that draws the instance's classes). With
// them the Central European set's queries of the held-out language set read
// 29, 7 and 17 more of 2,400 under three fit seeds.
constexpr const char kLigatureSets[] = "eng,weu,eeu";
// Sets beside the English ones that learn screen text (the Central European
// set: with it the held-out language set's Polish, Czech, Slovak and
// Hungarian queries read 22 more of 2,400, 39 more under another fit seed;
// the Western European set, once it learnt the further families' faces and
// the line glyphs kept their dots: its queries read 13, 2 and 13 more of
// 2,400 under three fit seeds; the Turkish, Greek and Russian sets read the
// same or fewer with it), and sets drawn from the wider family list's faces
// too (those that draw all the set's letters; Greek and Russian read held-out
// pen stills and screenshots better with them).
constexpr const char kScreenSets[] = "eeu,weu";
constexpr const char kWiderFaceSets[] = "gr,ru";
// Sets beside the English ones also drawn from the further training-half
// families (bench/generalisation_families.txt) that draw every letter of the
// set: with them the Western and Central European sets read the held-out
// language stills and screenshots better under each fit seed tried (the
// Turkish set reads the same).
constexpr const char kFurtherFaceSets[] = "weu,eeu";
// Power of the English sets' class weights (their share of English prose):
// with it the frequent letters get more prototypes, and the sets read the
// generalisation set's training half better (pen 977 -> 981, screenshots
// 844 -> 859 of 1,000; with a general table of English letter frequencies
// instead of the prose, powers 0.25 to 1 all read more screenshots, 849 to
// 854, and 0.5 read the most of both).
constexpr double kEnglishFrequencyWeight = 0.5;

// Frequent lower-case letters of a set's languages, the neighbours of its
// screen text.
std::u32string ScreenNeighbours(InstanceId id) {
    switch (id) {
        case InstanceId::kWeu: return U"aeinorstlducmp";
        case InstanceId::kEeu: return U"aeiozrnstlkvmu";
        case InstanceId::kTr: return U"aeinrl\u0131kdmuyst";
        case InstanceId::kGr: return U"\u03b1\u03bf\u03b5\u03b9\u03c4\u03bd\u03c3\u03c1\u03b7\u03c5\u03c0\u03ba\u03bb\u03bc";
        case InstanceId::kRu: return U"\u043e\u0435\u0430\u0438\u043d\u0442\u0441\u0440\u0432\u043b\u043a\u043c\u0434\u043f";
        default: return kScreenNeighbourLetters;
    }
}

struct Options {
    std::string outDir = LEXISCOPE_SOURCE_DIR "/data/models";
    std::string reportDir = LEXISCOPE_SOURCE_DIR "/tools/model_reports";
    std::vector<std::string> only;
    bool check = false;
    int threads = 0;
    double alpha = 0.5;   // weight power of the discriminant dimensions
    double ridge = kScatterRidge;
    double target = -1;   // median own-class distance of clean training glyphs (below 0: the set's own)
    double clamp = 0.002; // share of weights allowed to clamp
    int epochs = -1;             // prototype refinement passes (below 0: the set's own)
    double rate = -1;            // first refinement step (below 0: the set's own)
    double window = -1;          // refinement window (below 0: the set's own)
    int lookalikePull = -1;      // 1 or 0 (below 0: the set's own)
    double frequencyWeight = kEnglishFrequencyWeight;  // power of the English sets' class weights
    uint32_t fitSeed = 0;         // added to each set's own fit seed
    bool englishFaces = true;     // the English sets' classes also drawn from the wider family list
    bool furtherFaces = true;     // and from the further families of the English sets alone
    int furtherMinSize = 24;      // their own letters drawn at the pen's sizes only
    bool ligaturePieces = true;   // the sets of ligatureSets learn the letters of the faces' ligatures
    std::vector<InstanceId> ligatureSets;  // instances drawn with ligature pieces
    int pieceOverlap = kMinPieceOverlapPercent;  // least overlap of a ligature piece with its letter
    bool screenGlyphs = true;     // the English sets learn small screen text read at double size
    std::vector<InstanceId> screenSets;     // other instances whose sets learn screen text
    std::vector<InstanceId> widerFaceSets;  // other instances also drawn from the wider family list
    std::vector<InstanceId> furtherFaceSets;  // other instances also drawn from the further families
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Samples relabelled for a set: the class the set uses, or dropped. The
// letters-and-digits sets leave the screen form out.
SampleSet Relabel(const SampleSet& s, SetKind kind) {
    if (kind == SetKind::kPrimary || kind == SetKind::kSecond) return s;
    SampleSet out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.variants[i] == uint8_t(Variant::kScreen)) continue;
        int label = -1;
        if (kind == SetKind::kAlnumPrimary && s.labels[i] < 62) label = s.labels[i];
        if (kind == SetKind::kAlnumSecond)
            for (int k = 0; k < al::kAlnumSecondSetClasses; ++k)
                if (kAlnumSecondSource[k] == s.labels[i]) label = k;
        if (label < 0) continue;
        out.features.insert(out.features.end(), s.features.begin() + ptrdiff_t(i * al::kFeatureLength),
                            s.features.begin() + ptrdiff_t((i + 1) * al::kFeatureLength));
        out.labels.push_back(uint16_t(label));
        out.clean.push_back(s.clean[i]);
        out.variants.push_back(s.variants[i]);
        out.boxes.insert(out.boxes.end(), s.boxes.begin() + ptrdiff_t(i * 4), s.boxes.begin() + ptrdiff_t(i * 4 + 4));
        out.rows.insert(out.rows.end(), s.rows.begin() + ptrdiff_t(i * 6), s.rows.begin() + ptrdiff_t(i * 6 + 6));
    }
    return out;
}

al::ModelSetShape ShapeOf(const SetSpec& spec) {
    const al::InstanceTraits& t = al::TraitsOf(spec.instance);
    return (spec.kind == SetKind::kSecond || spec.kind == SetKind::kAlnumSecond) ? t.second : t.primary;
}

// Primary class of a set's class (for names and look-alike partners).
int SourceClass(const SetSpec& spec, int c) {
    return spec.kind == SetKind::kAlnumSecond ? kAlnumSecondSource[c] : c;
}

std::string Utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    else s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    return s;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

bool Contains(const std::vector<InstanceId>& list, InstanceId id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Whether the sets drawing an instance's classes learn screen text (never the
// letters-and-digits sets, which leave it out when relabelling).
bool LearnsScreen(InstanceId drawn, const Options& opt) {
    return drawn == InstanceId::kEng ? opt.screenGlyphs : Contains(opt.screenSets, drawn);
}

// Whether a set's prototypes are given out with class weights: the sets that
// ask for them (the English ones) unless the power is 0.
bool WeighsClasses(const SetSpec& spec, const Options& opt) { return opt.frequencyWeight != 0 && spec.proseWeighted; }

// Character counts of the English prose, read once.
const ProseCounts& EnglishProse() {
    static const ProseCounts counts =
        CountProseCharacters(std::vector<std::string>(std::begin(kEnglishProseFiles), std::end(kEnglishProseFiles)));
    return counts;
}

// Builds, writes (or checks) and reports one set. Returns false on a failure
// or, under --check, a difference.
bool BuildSet(const SetSpec& spec, const SampleSet& drawnTrain, const SampleSet& drawnHeld,
              const std::vector<uint32_t>& drawnCodePoints, const Options& opt, size_t trainFaces) {
    const auto start = std::chrono::steady_clock::now();
    const al::ModelSetShape shape = ShapeOf(spec);
    const SampleSet train = Relabel(drawnTrain, spec.kind);
    const SampleSet held = Relabel(drawnHeld, spec.kind);
    FitOptions fo;
    fo.classCount = shape.classCount;
    fo.projectionShift = shape.projectionShift;
    fo.prototypeTotal = shape.trainedPrototypes;
    fo.seed = spec.seed + opt.fitSeed;
    fo.threads = opt.threads;
    fo.dimensionWeightPower = opt.alpha;
    fo.scatterRidge = opt.ridge;
    fo.targetCleanMedian = opt.target >= 0 ? opt.target : spec.calibration;
    fo.maxClampedFraction = opt.clamp;
    fo.refineEpochs = opt.epochs >= 0 ? opt.epochs : spec.refineEpochs;
    fo.refineRate = opt.rate >= 0 ? opt.rate : spec.refineRate;
    fo.refineWindow = opt.window >= 0 ? opt.window : spec.refineWindow;
    fo.lookalikePull = opt.lookalikePull >= 0 ? opt.lookalikePull != 0 : spec.lookalikePull;
    if (WeighsClasses(spec, opt)) {
        std::vector<uint32_t> codePoints(size_t(shape.classCount));
        for (int c = 0; c < shape.classCount; ++c) codePoints[size_t(c)] = ClassCodePoint(spec.instance, c);
        fo.classWeight = FrequencyClassWeights(codePoints, EnglishProse(), opt.frequencyWeight);
    }
    // Screen samples count a fraction in the projection's class means and scatter.
    if (std::find(train.variants.begin(), train.variants.end(), uint8_t(Variant::kScreen)) != train.variants.end()) {
        fo.projectionWeight.assign(train.size(), 1.0);
        for (size_t i = 0; i < train.size(); ++i)
            if (train.variants[i] == uint8_t(Variant::kScreen)) fo.projectionWeight[i] = kScreenProjectionWeight;
    }
    // Look-alike classes of the set, which refinement leaves together.
    al::InitClassTables(spec.drawn);
    if (spec.kind != SetKind::kAlnumSecond) {
        const al::ConfusionGroups& g = al::StateOf(spec.drawn).confusion;
        const size_t C = size_t(shape.classCount);
        fo.lookalike.assign(C * C, 0);
        for (size_t a = 0; a < C && a < g.partnerCounts.size(); ++a)
            for (int p = 0; p < g.partnerCounts[a]; ++p)
                if (size_t(g.partners[a][size_t(p)]) < C) fo.lookalike[a * C + g.partners[a][size_t(p)]] = 1;
    }
    FitSummary summary;
    al::ModelSet model;
    try {
        model = FitModelSet(train.features, train.labels, train.clean, fo, summary);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "train_models: %s: %s\n", spec.name, e.what());
        return false;
    }
    const std::vector<uint8_t> bytes = al::SerializeModelSet(model);
    if (bytes.empty()) {
        std::fprintf(stderr, "train_models: %s: model failed validation\n", spec.name);
        return false;
    }
    const std::string path = opt.outDir + "/" + spec.name + ".lxm";
    if (opt.check) {
        std::vector<uint8_t> onDisk;
        const bool same = ReadFile(path, onDisk) && onDisk == bytes;
        std::printf("  %-7s %s (%zu bytes)\n", spec.name, same ? "identical" : "DIFFERS", bytes.size());
        return same;
    }
    if (!WriteFile(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "train_models: cannot write %s\n", path.c_str());
        return false;
    }
    // Measure the written bytes through the engine's reader and matcher.
    al::ModelSet loaded;
    if (al::ParseModelSet(bytes.data(), bytes.size(), loaded) != al::ModelError::kOk) {
        std::fprintf(stderr, "train_models: %s: written model does not parse\n", spec.name);
        return false;
    }
    const InstanceId id = spec.drawn;
    al::InitClassTables(id);
    const al::ConfusionGroups& groups = al::StateOf(id).confusion;
    auto sameGroup = [&](int truth, int other) {
        if (truth == other) return true;
        if (spec.kind == SetKind::kAlnumSecond) return false;
        if (size_t(truth) >= groups.partnerCounts.size()) return false;
        for (int p = 0; p < groups.partnerCounts[size_t(truth)]; ++p)
            if (groups.partners[size_t(truth)][size_t(p)] == other) return true;
        return false;
    };
    std::vector<bool> measured(size_t(shape.classCount), false);
    const al::ClassTableData& tables = al::ClassTables(id);
    for (int c = 0; c < shape.classCount; ++c) {
        const int src = SourceClass(spec, c);
        const uint8_t type = tables.charTypes ? tables.charTypes[src] : 0;
        measured[size_t(c)] = (type & (al::kCharLetter | al::kCharDigit)) != 0 ||
                              std::strchr(kCommonPunctuation, int(drawnCodePoints[size_t(src)])) != nullptr;
        if (drawnCodePoints[size_t(src)] == 0) measured[size_t(c)] = false;
    }
    // The subset a glyph is matched against, as the recogniser's front end
    // chooses it from the glyph's box and the line's typical size. The second
    // sets are re-matched over all classes.
    const bool wholeSet = spec.kind == SetKind::kSecond || spec.kind == SetKind::kAlnumSecond;
    al::ClassMask mask;
    mask.maskByte = uint8_t(0xFF & ~al::kAlnumSecondSetMask);
    // Every class admitted: the measurement covers all languages of the instance.
    const std::vector<uint16_t> everyClass(size_t(al::TraitsOf(spec.instance).classCount), 0xFFFF);
    mask.requestTable = everyClass.data();
    mask.maskWord = 0xFFFF;
    auto subset = [&](size_t i, uint16_t* out) {
        if (wholeSet) {
            for (int c = 0; c < shape.classCount; ++c) out[c] = uint16_t(c);
            return shape.classCount;
        }
        const uint16_t* b = &held.boxes[i * 4];
        const unsigned w = b[0], h = b[1], W = b[2], H = b[3];
        uint16_t category = 0;
        if (2 * h > H) category = (2 * w < W && 3 * w < h) ? al::kShapeNarrow : 0;
        else category = 2 * w > W ? al::kShapeFlatMark : al::kShapeSmallMark;
        al::GlyphQuery q{uint16_t(w), uint16_t(h), category, nullptr};
        return al::SelectCandidateClasses(spec.instance, q, out, mask);
    };
    // Small and flat marks differ mostly in size and place (full stop, comma,
    // apostrophe, hyphen, quotes): on a line the recogniser promotes the
    // first candidate that fits the glyph's measured position when its
    // distance is within 1.8 times the best (twice for a look-alike partner).
    // The placement is measured here with the engine's own rule against the
    // rows of the face's d, x and p; the second sets are never re-ranked.
    al::InitClassTables(spec.instance);
    auto place = [&](size_t i, const int* order, int n, const uint32_t* dist) -> int {
        if (wholeSet || n <= 1) return -1;
        const uint16_t* b = &held.boxes[i * 4];
        const int16_t* y = &held.rows[i * 6];
        const base::Rect16 box{0, y[0], int16_t(b[0] - 1), y[1]};
        const al::BaselineModel line{y[2], y[3], y[4], y[5]};
        const uint16_t flags = al::ClassifyVerticalPosition(spec.instance, box, line, b[2], b[3], 0);
        if ((flags & (al::kPosSmallMark | al::kPosFlatMark)) == 0) return -1;
        const int kept = std::min(n, int(al::kMaxCandidates));
        uint16_t classes[al::kMaxCandidates];
        for (int r = 0; r < kept; ++r) classes[r] = uint16_t(order[r]);
        const int k = al::FirstFittingCandidate(spec.instance, classes, kept, flags, 0);
        if (k == 0 || k >= kept) return 0;
        const uint32_t best = classes[0];
        if ((flags & al::kPosSmallMark) == 0 &&
            (al::ClassCode(spec.instance, int(best)) == '~' || al::ClassCode(spec.instance, int(best)) == '"'))
            return 0;
        const uint64_t factor = al::IsConfusionPartner(spec.instance, int(best), classes[k]) ? kPartnerFactor
                                                                                              : kMarkFactor;
        return uint64_t(dist[best]) * factor > 10 * uint64_t(dist[classes[k]]) ? k : 0;
    };
    const Evaluation ev = Evaluate(loaded, held.features, held.labels, held.clean, held.variants, measured,
                                   sameGroup, subset, place);
    const double seconds = Seconds(start);

    std::string r;
    char line[512];
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        r += line;
    };
    add("Model set %s (%s, %s set)\n\n", spec.name, al::ProfileOf(spec.instance).name,
        (spec.kind == SetKind::kSecond || spec.kind == SetKind::kAlnumSecond) ? "second" : "primary");
    add("classes %d, projection shift %d, prototypes %d (aimed at %d), file %zu bytes\n", shape.classCount,
        int(shape.projectionShift), summary.prototypeTotal, shape.trainedPrototypes, bytes.size());
    add("training: %zu glyphs from %zu faces, sizes 10-56 px, clean, blurred, noisy and rotated (up to 3 degrees),\n"
        "  dilated and eroded renders; projection scale %.4g, largest weight %d (%d clamped to 16 bits);\n"
        "  prototypes refined by learning vector quantisation (%d passes)\n",
        train.size(), trainFaces, summary.scale, summary.maxAbsWeight, summary.clampedWeights, fo.refineEpochs);
    if (opt.fitSeed != 0) add("  fit seed moved by %u (--fit-seed)\n", opt.fitSeed);
    if (spec.instance == InstanceId::kEng && (opt.englishFaces || opt.furtherFaces))
        add("  faces: the trainer's own list with %s of the benchmark's training-half families\n"
            "  (bench/generalisation_families.txt)\n",
            !opt.furtherFaces ? "the wider list" : !opt.englishFaces ? "the further list" : "the wider and further lists");
    if (spec.instance == InstanceId::kEng && opt.furtherFaces && opt.furtherMinSize > 0)
        add("  (the further list's letters drawn at %d px and up)\n", opt.furtherMinSize);
    if (opt.ligaturePieces &&
        std::find(opt.ligatureSets.begin(), opt.ligatureSets.end(), spec.drawn) != opt.ligatureSets.end())
        add("  with the letters of the faces' standard ligatures (ff fi fl ffi ffl ft tt Th, ...: the glyphs HarfBuzz\n"
            "  draws), each ligature cut where its letters meet, as the split pass cuts it; a ligature is used only\n"
            "  when each piece of its clean cut shares at least %d %% of its ink with the face's own letter\n",
            opt.pieceOverlap);
    if (Contains(opt.widerFaceSets, spec.drawn))
        add("  with the faces of the wider family list that draw every letter of the set\n");
    if (spec.instance != InstanceId::kEng && Contains(opt.furtherFaceSets, spec.drawn)) {
        add("  with the faces of the further family list that draw every letter of the set\n");
        if (opt.furtherMinSize > 0) add("  (the further list's letters drawn at %d px and up)\n", opt.furtherMinSize);
    }
    if (WeighsClasses(spec, opt))
        add("  prototypes given out by each class's fall in clustering cost times (its share of English prose, at\n"
            "  least %.2g %%, over the mean share) to the power %.2g; prose: the licence texts of base-files\n"
            "  (%llu characters)\n",
            100 * kClassShareFloor, opt.frequencyWeight, static_cast<unsigned long long>(EnglishProse().total));
    if (LearnsScreen(spec.drawn, opt) && (spec.kind == SetKind::kPrimary || spec.kind == SetKind::kSecond))
        add("  with screen text: each class between two letters (digits beside a digit), drawn as screenshots draw\n"
            "  text (shaped, hinted, 10-18 px, dark grey on white or tinted paper), binarised at double size by the\n"
            "  engine's screen road (enlarging binariser, letter gaps kept) and cut from the pixels nearer to it;\n"
            "  each counts %.2g in the class means and scatter of the projection\n", kScreenProjectionWeight);
    add("clean training glyphs: median own-class distance %.0f\n\n", summary.trainCleanMedian);
    r += "held-out faces (never trained on): Liberation Serif, TeX Gyre Heros, Linux Libertine (regular, bold, italic)\n";
    r += "held-out sizes 14, 18, 24, 32, 40, 48 px; clean, blurred, noisy-rotated and dilated renders\n";
    r += "blurred and noisy renders (training and held-out): the glyph between two n's on grey paper, binarised by\n"
         "  the engine's own binariser and cut from the pixels nearer to it than to its neighbours\n";
    if ((spec.drawn == InstanceId::kEng || LearnsScreen(spec.drawn, opt)) &&
        (spec.kind == SetKind::kPrimary || spec.kind == SetKind::kSecond))
        r += "held-out screen renders (whether or not trained on): the held-out faces' 10-18 px screen text read at\n"
             "  double size, as the training screen text is made\n";
    r += "measured classes: letters, digits and ! \" ' ( ) , - . / : ; ? ; a confusion inside one look-alike group "
         "counts as correct\n";
    r += wholeSet ? "each glyph is matched against every class of the set\n\n"
                  : "each glyph is matched against the class subset of its shape (narrow, flat or small mark, any),\n"
                    "  judged from its box against the median lower-case box of its face and size\n\n";
    add("held-out glyphs measured: %zu\n", ev.samples);
    add("top-1 accuracy: %.2f %%\n", Percent(ev.top1, ev.samples));
    if (!wholeSet) {
        add("top-1 accuracy, small and flat marks placed by their position: %.2f %%\n",
            Percent(ev.placedTop1, ev.samples));
        add("  (%zu glyphs measured as marks: %.2f %% by shape alone, %.2f %% once placed)\n", ev.markSamples,
            Percent(ev.markTop1, ev.markSamples), Percent(ev.markPlacedTop1, ev.markSamples));
    }
    add("top-3 accuracy: %.2f %%\n", Percent(ev.top3, ev.samples));
    add("top-1 accuracy, clean renders: %.2f %% of %zu\n", Percent(ev.cleanTop1, ev.cleanSamples), ev.cleanSamples);
    {
        static const char* const kVariantNames[] = {"clean", "blurred", "noisy-rotated", "dilated", "eroded", "screen"};
        static_assert(std::size(kVariantNames) == size_t(Variant::kCount));
        r += "top-1 accuracy by render:";
        for (size_t v = 0; v < std::size(kVariantNames); ++v)
            if (ev.variantSamples[v] > 0)
                add(" %s %.2f %%", kVariantNames[v], Percent(ev.variantTop1[v], ev.variantSamples[v]));
        r += "\n";
    }
    {
        size_t glyphs = 0, errors = 0;
        for (int c = 0; c < shape.classCount; ++c) {
            const uint8_t type = tables.charTypes ? tables.charTypes[SourceClass(spec, c)] : 0;
            if ((type & (al::kCharLetter | al::kCharDigit)) == 0) continue;
            glyphs += ev.classSamples[size_t(c)];
            errors += ev.classErrors[size_t(c)];
        }
        add("top-1 accuracy, letters and digits only: %.2f %% of %zu\n", Percent(glyphs - errors, glyphs), glyphs);
    }
    add("median distance of the correct class: %u (clean %u)\n", Median(ev.correctDistances), Median(ev.cleanCorrect));
    add("median distance of the best wrong class: %u (clean %u)\n\n", Median(ev.bestWrongDistances),
        Median(ev.cleanBestWrong));
    r += "distance histogram, correct class, clean held-out glyphs:\n" + Histogram(ev.cleanCorrect);
    r += "\ndistance histogram, best wrong class, clean held-out glyphs:\n" + Histogram(ev.cleanBestWrong);
    r += "\ndistance histogram, correct class, all held-out glyphs:\n" + Histogram(ev.correctDistances);
    r += "\ndistance histogram, best wrong class, all held-out glyphs:\n" + Histogram(ev.bestWrongDistances);
    // Classes with the most top-1 errors.
    std::vector<int> worst;
    for (int c = 0; c < shape.classCount; ++c)
        if (ev.classErrors[size_t(c)] > 0) worst.push_back(c);
    std::stable_sort(worst.begin(), worst.end(), [&](int a, int b) {
        return ev.classErrors[size_t(a)] * ev.classSamples[size_t(b)] >
               ev.classErrors[size_t(b)] * ev.classSamples[size_t(a)];
    });
    r += "\nclasses with the most top-1 errors (errors / glyphs, most frequent wrong reading):\n";
    for (size_t i = 0; i < std::min<size_t>(worst.size(), 15); ++i) {
        const int c = worst[i];
        const auto& row = ev.confusedWith[size_t(c)];
        const int other = int(std::max_element(row.begin(), row.end()) - row.begin());
        add("  %-4s %4zu / %-5zu -> %s\n", Utf8(drawnCodePoints[size_t(SourceClass(spec, c))]).c_str(),
            ev.classErrors[size_t(c)], ev.classSamples[size_t(c)],
            Utf8(drawnCodePoints[size_t(SourceClass(spec, other))]).c_str());
    }
    add("\nbuilt in %.1f s (fitting and measurement, after rendering)\n", seconds);
    const std::string reportPath = opt.reportDir + "/" + spec.name + ".txt";
    if (!WriteFile(reportPath, r.data(), r.size())) {
        std::fprintf(stderr, "train_models: cannot write %s\n", reportPath.c_str());
        return false;
    }
    std::printf("  %-7s top-1 %.2f %%, top-3 %.2f %%, correct %u, best wrong %u, %d prototypes, %.1f s\n", spec.name,
                Percent(ev.top1, ev.samples), Percent(ev.top3, ev.samples), Median(ev.cleanCorrect),
                Median(ev.cleanBestWrong), summary.prototypeTotal, seconds);
    std::fflush(stdout);
    return true;
}

// Renders the training and held-out glyphs of one instance's classes, with a
// progress line on the terminal. englishSets: drawn for the English sets
// themselves (not for the letters-and-digits sets, which reuse the English
// classes without the English sets' further faces and screen text).
void Draw(InstanceId id, bool englishSets, const Options& opt, SampleSet& train, SampleSet& held,
          std::vector<uint32_t>& codePoints, size_t& trainFaces) {
    const int classes = al::TraitsOf(id).classCount;
    codePoints.assign(size_t(classes), 0);
    for (int c = 0; c < classes; ++c) codePoints[size_t(c)] = ClassCodePoint(id, c);
    SampleRequest req;
    req.classCodePoints = codePoints;
    req.threads = opt.threads;
    req.seed = 1000u + uint32_t(id);
    // The English sets' classes are drawn from the wider (and on request the
    // further) family lists too; another set named by --wider-faces from the
    // wider list's faces that draw all its letters; the Latin-script sets of
    // --ligature-sets are taught the letters of the faces' ligatures.
    req.englishFaces = englishSets && opt.englishFaces;
    req.furtherFaces = englishSets && opt.furtherFaces;
    req.furtherMinSize = opt.furtherMinSize;
    // The set's letters, which a face of those lists must draw.
    auto letters = [&]() {
        std::vector<uint32_t> out;
        al::InitClassTables(id);
        const al::ClassTableData& tables = al::ClassTables(id);
        for (int c = 0; c < classes; ++c)
            if (tables.charTypes && (tables.charTypes[c] & al::kCharLetter) && codePoints[size_t(c)] != 0)
                out.push_back(codePoints[size_t(c)]);
        return out;
    };
    if (id != InstanceId::kEng && Contains(opt.furtherFaceSets, id)) req.furtherFaceLetters = letters();
    if (id != InstanceId::kEng && Contains(opt.widerFaceSets, id)) req.widerFaceLetters = letters();
    const bool ligatures = opt.ligaturePieces &&
        std::find(opt.ligatureSets.begin(), opt.ligatureSets.end(), id) != opt.ligatureSets.end();
    trainFaces = 0;
    for (int pass = 0; pass < 2; ++pass) {
        req.heldOut = pass == 1;
        const size_t faces = RequestFacePaths(req).size();
        if (!req.heldOut) trainFaces = faces;
        req.ligaturePieces = ligatures && !req.heldOut;
        req.minPieceOverlap = opt.pieceOverlap;
        req.sizes = pass ? kHeldOutSizes : kTrainSizes;
        req.variants = pass ? kHeldOutVariants : kTrainVariants;
        std::atomic<int> done{0};
        const size_t total = faces;
        SampleSet result;
        // The screen form: the English sets' trained by default (--screen-glyphs
        // 0 leaves it out) and always measured; the other sets' trained and
        // measured when named by --screen-sets, between their own languages' letters.
        FaceSampleHook screen;
        if (id == InstanceId::kEng ? englishSets && (req.heldOut || opt.screenGlyphs) : LearnsScreen(id, opt)) {
            const uint32_t seed = Mix(req.seed, req.heldOut ? 0x48534352u : 0x54534352u);
            const std::u32string letters = id == InstanceId::kEng ? std::u32string(kScreenNeighbourLetters)
                                                                  : ScreenNeighbours(id);
            screen = [&req, seed, letters](const ts::FontFace& face, uint32_t faceIndex, SampleSet& s) {
                AddScreenSamples(req.classCodePoints, face, Mix(seed, faceIndex), s, letters);
            };
        }
        std::thread worker([&]() { result = CollectSamples(req, &done, screen); });
        const bool tty = isatty(fileno(stdout));
        while (size_t(done.load()) < total) {
            if (tty) {
                std::printf("\r  %s: rendering %s faces %d/%zu", al::ProfileOf(id).name, pass ? "held-out" : "training",
                            done.load(), total);
                std::fflush(stdout);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        worker.join();
        std::printf("%s  %s: %s glyphs %zu\n", tty ? "\r" : "", al::ProfileOf(id).name, pass ? "held-out" : "training",
                    result.size());
        (pass ? held : train) = std::move(result);
    }
    // Report classes that no face could draw.
    std::vector<size_t> perClass(size_t(classes), 0);
    for (uint16_t l : train.labels) ++perClass[l];
    for (int c = 0; c < classes; ++c)
        if (perClass[size_t(c)] == 0)
            std::fprintf(stderr, "train_models: class %d (U+%04X) of %s has no training glyph\n", c,
                         unsigned(codePoints[size_t(c)]), al::ProfileOf(id).name);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: train_models [--check] [--set NAME]... [--out DIR] [--reports DIR] [--threads N]\n"
                 "                    [--alpha A] [--ridge R] [--target D] [--clamp F] [--epochs E] [--rate S]\n"
                 "                    [--window W] [--lookalike-pull 0|1]\n"
                 "                    [--english-faces 0|1] [--further-faces 0|1] [--further-min-size N]\n"
                 "                    [--ligature-pieces 0|1]\n"
                 "                    [--piece-overlap P]\n"
                 "                    [--ligature-sets eng,weu,eeu,tr] [--screen-glyphs 0|1]\n"
                 "                    [--screen-sets weu,eeu,tr,gr,ru] [--wider-faces weu,eeu,tr,gr,ru]\n"
                 "                    [--further-sets weu,eeu,tr,gr,ru]\n"
                 "                    [--frequency-weight P] [--fit-seed N]\n"
                 "sets: eng eng2 alnum alnum2 weu eeu tr gr ru vi\n");
    return 2;
}

}  // namespace

// The instances named by a list of drawing sets ("eng,weu"); false on a name
// that is not one of allowed (comma-separated set names drawing their own classes).
bool ParseSetList(const std::string& list, const std::string& allowed, std::vector<InstanceId>& out) {
    out.clear();
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        start = comma + 1;
        if (name.empty()) continue;
        if (("," + allowed + ",").find("," + name + ",") == std::string::npos) return false;
        for (const SetSpec& s : kSets)
            if (name == s.name) out.push_back(s.drawn);
    }
    return true;
}

int main(int argc, char** argv) {
    Options opt;
    std::string ligatureSets = kLigatureSets;
    std::string screenSets = kScreenSets;
    std::string widerFaceSets = kWiderFaceSets;
    std::string furtherSets = kFurtherFaceSets;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--check") opt.check = true;
        else if (a == "--help" || a == "-h") return Usage(), 0;
        else if (a == "--set" || a == "--out" || a == "--reports" || a == "--threads" || a == "--alpha" ||
                   a == "--ridge" || a == "--target" || a == "--clamp" || a == "--epochs" || a == "--rate" ||
                   a == "--window" || a == "--lookalike-pull" || a == "--ligature-pieces" || a == "--english-faces" ||
                   a == "--further-faces" || a == "--further-min-size" || a == "--piece-overlap" || a == "--ligature-sets" ||
                   a == "--screen-glyphs" || a == "--screen-sets" || a == "--wider-faces" || a == "--further-sets" ||
                   a == "--frequency-weight" || a == "--fit-seed") {
            const char* v = value();
            if (!v) return Usage();
            if (a == "--set") opt.only.push_back(v);
            else if (a == "--out") opt.outDir = v;
            else if (a == "--reports") opt.reportDir = v;
            else if (a == "--alpha") opt.alpha = std::atof(v);
            else if (a == "--ridge") opt.ridge = std::atof(v);
            else if (a == "--target") opt.target = std::atof(v);
            else if (a == "--clamp") opt.clamp = std::atof(v);
            else if (a == "--epochs") opt.epochs = std::atoi(v);
            else if (a == "--rate") opt.rate = std::atof(v);
            else if (a == "--window") opt.window = std::atof(v);
            else if (a == "--lookalike-pull") opt.lookalikePull = std::atoi(v);
            else if (a == "--frequency-weight") opt.frequencyWeight = std::atof(v);
            else if (a == "--fit-seed") {
                char* end = nullptr;
                const unsigned long n = std::strtoul(v, &end, 10);
                if (*v < '0' || *v > '9' || *end != '\0' || n > 0xFFFFFFFFul) {
                    std::fprintf(stderr, "train_models: --fit-seed takes a whole number from 0 to 4294967295, not %s\n", v);
                    return 2;
                }
                opt.fitSeed = static_cast<uint32_t>(n);
            }
            else if (a == "--ligature-pieces") opt.ligaturePieces = std::atoi(v) != 0;
            else if (a == "--english-faces") opt.englishFaces = std::atoi(v) != 0;
            else if (a == "--further-faces") opt.furtherFaces = std::atoi(v) != 0;
            else if (a == "--further-min-size") opt.furtherMinSize = std::atoi(v);
            else if (a == "--piece-overlap") opt.pieceOverlap = std::atoi(v);
            else if (a == "--ligature-sets") ligatureSets = v;
            else if (a == "--screen-glyphs") opt.screenGlyphs = std::atoi(v) != 0;
            else if (a == "--screen-sets") screenSets = v;
            else if (a == "--wider-faces") widerFaceSets = v;
            else if (a == "--further-sets") furtherSets = v;
            else opt.threads = std::atoi(v);
        } else {
            std::fprintf(stderr, "train_models: unknown argument %s\n", a.c_str());
            return Usage();
        }
    }
    if (!ParseSetList(ligatureSets, "eng,weu,eeu,tr", opt.ligatureSets)) {
        std::fprintf(stderr, "train_models: --ligature-sets takes eng, weu, eeu, tr\n");
        return Usage();
    }
    if (!ParseSetList(screenSets, "weu,eeu,tr,gr,ru", opt.screenSets) ||
        !ParseSetList(widerFaceSets, "weu,eeu,tr,gr,ru", opt.widerFaceSets) ||
        !ParseSetList(furtherSets, "weu,eeu,tr,gr,ru", opt.furtherFaceSets)) {
        std::fprintf(stderr, "train_models: --screen-sets, --wider-faces and --further-sets take weu, eeu, tr, gr, ru\n");
        return Usage();
    }
    for (const std::string& name : opt.only)
        if (std::none_of(std::begin(kSets), std::end(kSets), [&](const SetSpec& s) { return name == s.name; })) {
            std::fprintf(stderr, "train_models: unknown set %s\n", name.c_str());
            return Usage();
        }
    if (opt.threads <= 0) opt.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    if (!opt.check) {
        mkdir(opt.outDir.c_str(), 0755);
        mkdir(opt.reportDir.c_str(), 0755);
    }
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    // Sets are grouped by the instance whose classes they draw and by whether
    // they are the English sets (drawn with more faces and screen text), so
    // each group renders once.
    auto englishSets = [](const SetSpec& s) { return s.instance == InstanceId::kEng; };
    std::vector<std::pair<InstanceId, bool>> groups;
    for (const SetSpec& s : kSets) {
        const std::pair<InstanceId, bool> g(s.drawn, englishSets(s));
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
    for (const auto& [drawn, english] : groups) {
        std::vector<const SetSpec*> sets;
        for (const SetSpec& s : kSets)
            if (s.drawn == drawn && englishSets(s) == english &&
                (opt.only.empty() || std::find(opt.only.begin(), opt.only.end(), s.name) != opt.only.end()))
                sets.push_back(&s);
        if (sets.empty()) continue;
        SampleSet train, held;
        std::vector<uint32_t> codePoints;
        size_t trainFaces = 0;
        Draw(drawn, english, opt, train, held, codePoints, trainFaces);
        for (const SetSpec* s : sets) ok = BuildSet(*s, train, held, codePoints, opt, trainFaces) && ok;
    }
    std::printf("%s in %.0f s\n", ok ? "done" : "FAILED", Seconds(start));
    return ok ? 0 : 1;
}
