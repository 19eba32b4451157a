#!/usr/bin/python3
"""A tiny SMTP sink for the e-mail benchmark: accepts every message on 127.0.0.1,
keeps nothing but a count, and writes its port to the file given, then serves until
it is terminated (and then prints the count)."""
import asyncio
import signal
import sys

count = 0


async def session(reader, writer):
    global count
    writer.write(b"220 sink ESMTP\r\n")
    in_data = False
    while True:
        line = await reader.readline()
        if not line:
            break
        if in_data:
            if line in (b".\r\n", b".\n"):
                in_data = False
                count += 1
                writer.write(b"250 Queued\r\n")
            continue
        command = line[:4].upper()
        if command == b"DATA":
            in_data = True
            writer.write(b"354 Go ahead\r\n")
        elif command == b"QUIT":
            writer.write(b"221 Bye\r\n")
            await writer.drain()
            break
        else:
            writer.write(b"250 OK\r\n")
        await writer.drain()
    writer.close()


async def main(port_file):
    server = await asyncio.start_server(session, "127.0.0.1", 0)
    with open(port_file, "w") as f:
        f.write(str(server.sockets[0].getsockname()[1]))
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    async with server:
        await stop.wait()
    print(f"SINK_MESSAGES={count}")


asyncio.run(main(sys.argv[1]))
