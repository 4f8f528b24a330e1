// link layer: serial, modem and network links
