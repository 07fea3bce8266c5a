# WebSocket: the script class, its native object and the bridge to a connection, which the
# runtime's adapter makes over the platform client.
vesko_add_library(vesko_socket
  SOURCES
    rt2/script/bindings/socket/WebSocketBinding.cpp
    rt2/socket/WebSocket.cpp
    rt2/socket/WebSocketImpl.cpp
  DEPS
    vesko_script
    vesko_core)
