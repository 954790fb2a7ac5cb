// The calibration window's layout and how a state is shown on it.
#include "app/ui/calibrate_window.h"

namespace lexiscope::ui {

namespace gui = platform::gui;

namespace {

// A missing image becomes an empty optional, so show() can pass any state's image on without a
// check of its own.
std::optional<gui::Picture> PictureOf(const foundation::KDImageRef& image) {
    if (!image) return std::nullopt;
    return gui::Picture{image->pixelsWide(), image->pixelsHigh(), image->pixels()};
}

}  // namespace

// The widgets come first because the controller is given this window and show() dereferences the
// outlets. The button and close handlers in turn dereference controller_, so no event may be
// delivered until it is assigned. awakeFromNib runs last, with both in place.
CalibrateWindow::CalibrateWindow(gui::Gui& gui) {
    build(gui);
    controller_ = std::make_unique<CalibrateWindowController>(*this);
    controller_->awakeFromNib();
}

// Follows the same order as the other constructor; the device, camera and recogniser are only
// passed on to the controller.
CalibrateWindow::CalibrateWindow(gui::Gui& gui, capture::XuDeviceManager& device,
                                 capture::GlobalCameraController& camera, RecognizerController& recognizer) {
    build(gui);
    controller_ = std::make_unique<CalibrateWindowController>(*this, device, camera, recognizer);
    controller_->awakeFromNib();
}

CalibrateWindow::~CalibrateWindow() {
    // The widgets outlive this window object: nothing of theirs may reach it afterwards.
    outlets_.previousStepButton->SetOnClicked({});
    outlets_.nextStepButton->SetOnClicked({});
    // Cleared before the Close() below, so that closing here cannot call back into the controller
    // during teardown.
    outlets_.window->SetOnCloseRequest({});
    // A window the controller reports as closed is not closed a second time.
    if (!controller_->isClosed()) outlets_.window->Close();
    // Goes last because the check above still needs the controller, and is explicit so that the
    // controller ends while the outlets are still there.
    controller_.reset();
}

// Guide: the two guide lines above the tip. Result: the cropped word, the
// result text and the (never shown) status image. Below both the two buttons,
// the left one at the start of the row and the right one at its end.
void CalibrateWindow::build(gui::Gui& gui) {
    // Fills every outlet that show() and the destructor dereference without a null check, so a
    // widget added to either of them has to be created here. Titles and texts start empty and get
    // their content from show().
    Outlets& o = outlets_;
    o.window = &gui.NewWindow("", kCalibrateWindowWidth, kCalibrateWindowHeight);

    o.calibrateGuideView = &gui.NewBox(gui::Orientation::kVertical, 12);
    o.calibrateGuideTextView = &gui.NewTextView();
    o.calibrateTipTextView = &gui.NewTextView();
    o.calibrateGuideView->Add(*o.calibrateGuideTextView, true);
    o.calibrateGuideView->Add(*o.calibrateTipTextView, false);

    o.calibrateResultView = &gui.NewBox(gui::Orientation::kVertical, 12);
    o.calibrateResultImageView = &gui.NewImageView(kCalibrateResultImageWidth, kCalibrateResultImageHeight);
    gui::Box& status = gui.NewBox(gui::Orientation::kHorizontal, 6);
    o.calibrateResultStatusImage = &gui.NewImageView(kCalibrateStatusImageSize, kCalibrateStatusImageSize);
    o.calibrateResultTextField = &gui.NewLabel("");
    status.Add(*o.calibrateResultStatusImage, false);
    status.Add(*o.calibrateResultTextField, true);
    o.calibrateResultView->Add(*o.calibrateResultImageView, true);
    o.calibrateResultView->Add(status, false);

    o.calibarateWindowContentBox = &gui.NewStack();
    o.calibarateWindowContentBox->AddPage(*o.calibrateGuideView);
    o.calibarateWindowContentBox->AddPage(*o.calibrateResultView);

    gui::Box& buttons = gui.NewBox(gui::Orientation::kHorizontal, 8);
    o.previousStepButton = &gui.NewButton("");
    o.nextStepButton = &gui.NewButton("");
    // An empty box that takes the row's spare width, which pushes the two buttons to opposite
    // ends.
    gui::Box& spring = gui.NewBox(gui::Orientation::kHorizontal, 0);
    buttons.Add(*o.previousStepButton, false);
    buttons.Add(spring, true);
    buttons.Add(*o.nextStepButton, false);

    gui::Box& content = gui.NewBox(gui::Orientation::kVertical, 12);
    content.Add(*o.calibarateWindowContentBox, true);
    content.Add(buttons, false);
    o.window->SetContent(content);

    // The handlers capture the window and look up controller_ only when they run, which is why
    // they can be installed before the controller exists.
    o.previousStepButton->SetOnClicked([this] { controller_->previousStepButtonClicked(); });
    o.nextStepButton->SetOnClicked([this] { controller_->nextStepButtonClicked(); });
    // The controller closes the window itself when it cancels.
    o.window->SetOnCloseRequest([this] {
        controller_->windowCloseRequested();
        return false;
    });
}

// Writes the whole state each time, including the texts and picture of the page that is not
// showing. Nothing is merged with the previous state, so the caller must fill in every field, not
// just those that changed.
void CalibrateWindow::show(const CalibrateWindowState& state) {
    const Outlets& o = outlets_;
    o.window->SetTitle(state.title);
    o.calibrateGuideTextView->SetText(state.guideText);
    o.calibrateTipTextView->SetText(state.tipText);
    o.calibarateWindowContentBox->ShowPage(state.showsResultView ? static_cast<gui::Widget&>(*o.calibrateResultView)
                                                                 : static_cast<gui::Widget&>(*o.calibrateGuideView));
    o.previousStepButton->SetTitle(state.leftButtonTitle);
    o.nextStepButton->SetTitle(state.rightButtonTitle);
    o.nextStepButton->SetEnabled(state.rightButtonEnabled);
    o.calibrateResultTextField->SetText(state.resultText);
    // A state without a result image passes an empty optional here instead of skipping the call,
    // so the view is told about the absence too.
    o.calibrateResultImageView->SetPicture(PictureOf(state.resultImage));
    o.calibrateResultStatusImage->SetHidden(state.statusImageHidden);
}

void CalibrateWindow::close() { outlets_.window->Close(); }

}  // namespace lexiscope::ui
