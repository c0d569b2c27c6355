#include "shell/modal_alert.h"

#include <QEventLoop>
#include <QList>

#include <memory>

namespace {

// The nested loops of the alerts waited for now, innermost last (main thread only).
QList<QEventLoop*>& waitingLoops()
{
    static QList<QEventLoop*> loops;
    return loops;
}

// Set once the application quits: no alert is waited for after that.
bool& quitting()
{
    static bool flag = false;
    return flag;
}

} // namespace

int runModalAlert(velmor::Alerts& alerts, const velmor::Alert& alert)
{
    if (quitting())
        return -1;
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
        waitingLoops().append(&loop);
        loop.exec();
        waitingLoops().removeOne(&loop);
        answer->loop = nullptr;
    }
    return answer->given ? answer->button : -1;
}

void endModalAlerts()
{
    quitting() = true;
    for (QEventLoop* loop : waitingLoops())
        loop->quit();
}
