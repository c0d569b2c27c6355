#include "shell/modal_alert.h"

#include <QEventLoop>

#include <memory>

int runModalAlert(velmor::Alerts& alerts, const velmor::Alert& alert)
{
    struct Answer {
        bool given = false;
        int button = -1;
        QEventLoop* loop = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    alerts.show(alert, [answer](int button) {
        answer->given = true;
        answer->button = button;
        if (answer->loop)
            answer->loop->quit();
    });
    if (!answer->given) {
        QEventLoop loop;
        answer->loop = &loop;
        loop.exec();
        answer->loop = nullptr;
    }
    return answer->button;
}
