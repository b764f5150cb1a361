#include "app/desktop/MainPageElement.h"

#include "platform/DatagramSocket.h"
#include "platform/NetworkInformation.h"

namespace korvane {

MainPageElement::MainPageElement(Services services)
    : host_(services.dispatcher), view_(services.window)
{
    page_ = std::make_unique<MainPage>(MainPageServices{host_, view_, timers_, std::move(services.socket),
                                                        std::move(services.network), services.desktop,
                                                        services.update, std::move(services.facts), services.pool,
                                                        std::move(services.consoles), std::move(services.routes),
                                                        std::move(services.sites)});
    page_->SetSelectedDeviceChanged([this] { showSelectedDevice(); });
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
