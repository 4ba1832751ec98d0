#!/usr/bin/env python3
"""The classroom server's CPU under streams of empty WebSocket fragments.

bench/fragmentos.py PROGRAM [SECONDS]

Starts PROGRAM --aula 127.0.0.1:0 --sin-resultados, and for 1 and then 4 connections at once: each pupil is
admitted, begins a key message and then sends empty continuation frames as fast as it can, for SECONDS (10)
or until the server closes it. Prints the server's CPU time over that time (user and system, from
/proc/PID/stat) as cores, the frames each connection got through and how the server closed them.
"""
import os
import re
import socket
import subprocess
import sys
import threading
import time

EMPTY_FRAGMENT = b"\x00\x80\x00\x00\x00\x00"  # masked, no payload, not the last


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pupil(port, name):
    page = socket.create_connection(("127.0.0.1", port))
    host = f"127.0.0.1:{port}"
    page.sendall((f"GET /sesion HTTP/1.1\r\nHost: {host}\r\nOrigin: http://{host}\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n").encode())
    answer = b""
    while b"\r\n\r\n" not in answer:
        answer += page.recv(4096)
    introduction = ("\n" + name).encode()
    page.sendall(bytes([0x81, 0x80 | len(introduction)]) + b"\0\0\0\0" + introduction)
    page.recv(4096)  # admitted, and the quiz's first frames
    return page


def stream(page, seconds, result):
    batch = EMPTY_FRAGMENT * 10000
    page.sendall(b"\x01\x81\x00\x00\x00\x00c")  # a key begun, never ended
    sent = 0
    end = time.monotonic() + seconds
    page.settimeout(1)
    try:
        while time.monotonic() < end:
            page.sendall(batch)
            sent += 10000
    except OSError:
        pass
    closed = b""
    try:
        page.settimeout(0.5)
        while True:
            data = page.recv(65536)
            if not data:
                break
            closed += data
    except OSError:
        pass
    at = closed.rfind(b"\x88\x02")
    result.append((sent, int.from_bytes(closed[at + 2:at + 4], "big") if at >= 0 else None))


def run(program, connections, seconds):
    server = subprocess.Popen([program, "--aula", "127.0.0.1:0", "--sin-resultados", "--maximo", "20"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    port = None
    for line in server.stdout:
        if found := re.search(r"http://127\.0\.0\.1:(\d+)/", line):
            port = int(found.group(1))
            break
    pages = [pupil(port, f"Fragmentos {i}") for i in range(connections)]
    results = []
    threads = [threading.Thread(target=stream, args=(p, seconds, results)) for p in pages]
    cpu, wall = cpu_seconds(server.pid), time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    cores = (cpu_seconds(server.pid) - cpu) / (time.monotonic() - wall)
    server.terminate()
    server.wait()
    frames = sorted(sent for sent, _ in results)
    codes = sorted({str(code) for _, code in results})
    print(f"{connections} connection(s): server CPU {cores:.2f} cores; frames sent per connection "
          f"{frames[0]:,} to {frames[-1]:,}; closed with {', '.join(codes)}")


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    for connections in (1, 4):
        run(program, connections, seconds)


if __name__ == "__main__":
    main()
