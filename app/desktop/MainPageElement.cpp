#include "app/desktop/MainPageElement.h"

#include "platform/DatagramSocket.h"
#include "platform/NetworkInformation.h"
#include "ui/DeviceListSource.h"

namespace korvane {

MainPageElement::MainPageElement(Services services)
    : host_(services.dispatcher), view_(services.window)
{
    page_ = std::make_unique<MainPage>(MainPageServices{host_, view_, timers_, std::move(services.socket),
                                                        std::move(services.network), services.desktop,
                                                        services.update});
    page_->SetSelectedDeviceChanged([this] { showSelectedDevice(); });
}

MainPageElement::~MainPageElement()
{
    page_.reset();
}

QWidget* MainPageElement::visualWidget() const
{
    return host_.widget();
}

void MainPageElement::showSelectedDevice()
{
    const auto* device = page_->SelectedDevice();
    if (!device) {
        host_.ClearDevice();
        return;
    }
    host_.ShowDevice(ui::DeviceListSource::displayName(*device), device->RealName, device->IP);
}

} // namespace korvane
