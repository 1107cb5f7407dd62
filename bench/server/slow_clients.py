#!/usr/bin/env python3
# The slow-client attack for the load benchmark: N connections that each send one byte
# of an endless header every INTERVAL seconds, opened again whenever the server closes
# one. Runs until killed. Usage: slow_clients.py PORT [N] [INTERVAL]
import socket
import sys
import time

port = int(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 64
interval = float(sys.argv[3]) if len(sys.argv) > 3 else 2.0


def opened():
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /vaylo/GetLeaderboard.php HTTP/1.1\r\nHost: boards\r\nX-Slow: ")
    return s


conns = [opened() for _ in range(count)]
while True:
    time.sleep(interval)
    for i, s in enumerate(conns):
        try:
            s.sendall(b"x")
        except OSError:
            s.close()
            conns[i] = opened()
