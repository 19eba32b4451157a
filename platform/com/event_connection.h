// qdx::EventConnection: owns one sink's subscription to a source's events. It advises
// when made and unadvises when it goes, so that a throw between the two never leaves a
// source calling a sink its owner has given up. Move-only; the thread (apartment) that
// made it ends it. Header-only, like the event sink it usually carries.
#pragma once

#include <utility>

#include "platform/com/com_error.h"
#include "platform/com/connection.h"
#include "platform/com/unknown.h"

namespace qdx {

class EventConnection {
 public:
  EventConnection() noexcept = default;
  // Advises sink on source's connection point for events; throws ComError (with the
  // source's error info) when the source has none or refuses the sink.
  EventConnection(IUnknown* source, REFIID events, IUnknown* sink) {
    throwIfFailed(advise(source, events, sink));
  }
  ~EventConnection() { disconnect(); }
  EventConnection(EventConnection&& other) noexcept
      : m_point(std::move(other.m_point)), m_cookie(std::exchange(other.m_cookie, 0)) {}
  EventConnection& operator=(EventConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      m_point = std::move(other.m_point);
      m_cookie = std::exchange(other.m_cookie, 0);
    }
    return *this;
  }
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;

  // For callers that answer an HRESULT rather than throw: ends any connection held,
  // then connects; on failure the owner stays empty.
  HRESULT advise(IUnknown* source, REFIID events, IUnknown* sink) noexcept {
    disconnect();
    if (!source || !sink) return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    RETURN_IF_FAILED(source->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
    ComPtr<IConnectionPoint> point;
    RETURN_IF_FAILED(container->FindConnectionPoint(events, point.put()));
    return advise(point.get(), sink);
  }
  // The same on a connection point already found.
  HRESULT advise(IConnectionPoint* point, IUnknown* sink) noexcept {
    disconnect();
    if (!point || !sink) return E_POINTER;
    DWORD cookie = 0;
    RETURN_IF_FAILED(point->Advise(sink, &cookie));
    m_point = ComPtr<IConnectionPoint>(point);
    m_cookie = cookie;
    return S_OK;
  }

  // Unadvises now; a source that is already gone has nothing to say about it.
  void disconnect() noexcept {
    if (ComPtr<IConnectionPoint> point = std::move(m_point)) point->Unadvise(m_cookie);
    m_cookie = 0;
  }

  bool connected() const noexcept { return static_cast<bool>(m_point); }
  DWORD cookie() const noexcept { return m_cookie; }

 private:
  ComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

}  // namespace qdx
