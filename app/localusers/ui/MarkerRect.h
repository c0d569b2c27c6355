#pragma once

// The area of a drawn pick-up pill, in the table's coordinates, with the call it stands for.

#include "localusers/RemoteCallInfo.h"

#include "core/object.h"

#include <QRectF>

#include <memory>

class MarkerRect : public velmor::Object {
public:
    MarkerRect() = default;

    virtual bool initWithRect(const QRectF& rect, std::shared_ptr<RemoteCallInfo> remoteCallInfo)
    {
        _rect = rect;
        _remoteCallInfo = std::move(remoteCallInfo);
        return true;
    }

    const QRectF& rect() const { return _rect; }
    void setRect(const QRectF& rect) { _rect = rect; }
    const std::shared_ptr<RemoteCallInfo>& remoteCallInfo() const { return _remoteCallInfo; }
    void setRemoteCallInfo(std::shared_ptr<RemoteCallInfo> remoteCallInfo) { _remoteCallInfo = std::move(remoteCallInfo); }

private:
    QRectF _rect;
    std::shared_ptr<RemoteCallInfo> _remoteCallInfo;
};
