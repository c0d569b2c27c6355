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
        m_rect = rect;
        m_remoteCallInfo = std::move(remoteCallInfo);
        return true;
    }

    const QRectF& rect() const { return m_rect; }
    void setRect(const QRectF& rect) { m_rect = rect; }
    const std::shared_ptr<RemoteCallInfo>& remoteCallInfo() const { return m_remoteCallInfo; }
    void setRemoteCallInfo(std::shared_ptr<RemoteCallInfo> remoteCallInfo) { m_remoteCallInfo = std::move(remoteCallInfo); }

private:
    QRectF m_rect;
    std::shared_ptr<RemoteCallInfo> m_remoteCallInfo;
};
