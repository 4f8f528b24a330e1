#!/usr/bin/env python3
"""A router of the test's own that answers the port mapping's questions wrongly on purpose.

    fake_router.py LAN_ADDRESS MODE

MODE upnp-*: an internet gateway found by SSDP on LAN_ADDRESS, with a web server for its
description and its commands; NAT-PMP is not answered (its port is closed). MODE natpmp-*: the
NAT-PMP port on LAN_ADDRESS answers, SSDP does not. What each mode gets wrong is in ANSWERS
below. Every request is printed as one line ("soap ACTION", "natpmp OPCODE LIFETIME").
"""
import http.server
import socket
import struct
import sys
import threading
import time

lan, mode = sys.argv[1], sys.argv[2]
PUBLIC = "11.77.0.1"
SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"
IGD = "urn:schemas-upnp-org:device:InternetGatewayDevice:1"


def say(line):
    print(line, flush=True)


# ---- UPnP IGD ----

DESCRIPTION = f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device><deviceType>{IGD}</deviceType><friendlyName>fake</friendlyName>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL>
</service></serviceList>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>{SERVICE}</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL>
</service></serviceList>
</device></deviceList></device></deviceList>
</device></root>
"""


def envelope(body):
    return ('<?xml version="1.0"?>\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>' + body +
            '</s:Body></s:Envelope>')


def reply(action, fields):
    inner = "".join(f"<{k}>{v}</{k}>" for k, v in fields)
    return 200, envelope(f'<u:{action}Response xmlns:u="{SERVICE}">{inner}</u:{action}Response>')


def fault(code, text):
    return 500, envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                         '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0">'
                         f'<errorCode>{code}</errorCode><errorDescription>{text}</errorDescription>'
                         '</UPnPError></detail></s:Fault>')


# What the gateway says to each command, per mode: its public address, and whether it takes
# the mapping and to whom it says the mapping leads.
EXTERNAL = {"upnp-badip": "999.1.2.3", "upnp-long": "1" * 3000, "upnp-private": "10.0.0.1"}


def answer(action):
    if action == "GetStatusInfo":
        return reply(action, [("NewConnectionStatus", "Connected"), ("NewLastConnectionError", "ERROR_NONE"),
                              ("NewUptime", "100")])
    if action == "GetExternalIPAddress":
        return reply(action, [("NewExternalIPAddress", EXTERNAL.get(mode, PUBLIC))])
    if action == "AddPortMapping":
        if mode == "upnp-refuse":
            return fault(718, "ConflictInMappingEntry")
        return reply(action, [])
    if action == "GetSpecificPortMappingEntry":
        return reply(action, [("NewInternalPort", "34460"), ("NewInternalClient", "192.168.77.99"),
                              ("NewEnabled", "1"), ("NewPortMappingDescription", "Drellvane"),
                              ("NewLeaseDuration", "3600")])
    if action == "DeletePortMapping":
        return reply(action, [])
    return fault(401, "InvalidAction")


asked = {}


class Web(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def send(self, status, text):
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", 'text/xml; charset="utf-8"')
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.send(200, DESCRIPTION) if self.path == "/rootDesc.xml" else self.send(404, "")

    def do_POST(self):
        size = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(size)
        action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
        say(f"soap {action}")
        asked[action] = asked.get(action, 0) + 1
        if mode == "upnp-stall" and action == "GetExternalIPAddress" and asked[action] > 1:
            # A gateway that answers a byte a second: each byte comes in time for the
            # library's wait, the answer never.
            try:
                for b in b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n" * 100:
                    self.wfile.write(bytes([b]))
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            return
        self.send(*answer(action))

    def log_message(self, *args):
        pass


def upnp():
    web = http.server.ThreadingHTTPServer((lan, 0), Web)
    web.daemon_threads = True
    threading.Thread(target=web.serve_forever, daemon=True).start()
    location = f"http://{lan}:{web.server_address[1]}/rootDesc.xml"
    ssdp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ssdp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ssdp.bind(("239.255.255.250", 1900))
    ssdp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    socket.inet_aton("239.255.255.250") + socket.inet_aton(lan))
    say("ready")
    while True:
        data, sender = ssdp.recvfrom(2048)
        text = data.decode("latin-1")
        if not text.startswith("M-SEARCH") or "InternetGatewayDevice" not in text:
            continue
        ssdp.sendto((f"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: {IGD}\r\n"
                     f"USN: uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0::{IGD}\r\nEXT:\r\n"
                     f"SERVER: fake/1 UPnP/1.1 fake/1\r\nLOCATION: {location}\r\n\r\n").encode(), sender)


# ---- NAT-PMP ----

def natpmp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((lan, 5351))
    say("ready")
    epoch = 100
    while True:
        data, sender = s.recvfrom(64)
        if len(data) < 2 or data[0] != 0:
            continue
        op = data[1]
        if op == 0:
            say("natpmp 0")
            address = "10.1.2.3" if mode == "natpmp-private" else PUBLIC
            if mode == "natpmp-junk":
                s.sendto(b"\x00", sender)
                s.sendto(b"\x00\x80\x00", sender)
                continue
            s.sendto(struct.pack("!BBHI", 0, 128, 0, epoch) + socket.inet_aton(address), sender)
        elif op in (1, 2) and len(data) >= 12:
            private, public, lifetime = struct.unpack("!HHI", data[4:12])
            say(f"natpmp {op} {lifetime}")
            if mode == "natpmp-noport":
                public = 0
            elif mode == "natpmp-otherport":
                private = private + 1
            elif mode == "natpmp-moved":
                public = 40001 if lifetime else 0
            s.sendto(struct.pack("!BBHIHHI", 0, 128 + op, 0, epoch, private, public, lifetime), sender)


upnp() if mode.startswith("upnp-") else natpmp()
