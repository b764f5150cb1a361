#include "app/desktop/MainPageElement.h"

#include "platform/DatagramSocket.h"
#include "platform/NetworkInformation.h"

namespace korvane {

MainPageElement::MainPageElement(Services services)
    : host_(services.dispatcher), view_(services.window)
{
    page_ = std::make_unique<MainPage>(MainPageServices{host_, view_, timers_, std::move(services.page)});
    // The one channel of the panel's changes: its text here, then its fields.
    page_->SetSelectedDeviceChanged([this] {
        showSelectedDevice();
        if (features_)
            features_->panelChanged();
    });
}

MainPageElement::~MainPageElement()
{
    features_.reset();
    page_.reset();
}

void MainPageElement::setFeatures(std::unique_ptr<PageFeatures> features)
{
    features_ = std::move(features);
}

QWidget* MainPageElement::visualWidget() const
{
    return host_.widget();
}

void MainPageElement::showSelectedDevice()
{
    if (!page_->SelectedDevice()) {
        host_.ClearDevice();
        return;
    }
    host_.ShowDevice(page_->SelectedPanel());
}

} // namespace korvane
