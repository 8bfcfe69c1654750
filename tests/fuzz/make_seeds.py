#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/.

Seeds are small well-formed inputs in each target's input layout (see the comment at the top of
each target): real frames of the DMSS, streaming and Sahara exchanges, package name sets, INI
files. Run it again after changing a layout; the files it writes are committed.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(HERE, "corpus")


def crc16_x25(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return (~crc) & 0xFFFF


def frame(content, leading_flag=True):
    crc = crc16_x25(content)
    body = bytes(content) + bytes([crc & 0xFF, crc >> 8])
    out = bytearray([0x7E] if leading_flag else [])
    for b in body:
        if b in (0x7E, 0x7D):
            out += bytes([0x7D, b ^ 0x20])
        else:
            out.append(b)
    out.append(0x7E)
    return bytes(out)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def short(text):
    data = text.encode() if isinstance(text, str) else bytes(text)
    return bytes([len(data)]) + data


# Module script records: answer (0 whole, 1 split, 2 silent, 3 write fails), length, bytes.
def whole(data):
    return bytes([0]) + u16(len(data)) + data


def split(data, at):
    return bytes([1]) + u16(len(data)) + bytes([at]) + data


def silent():
    return bytes([2]) + u16(0)


def write_fails():
    return bytes([3]) + u16(0)


ACK = frame([0x02])
HELLO_MAGIC = b"QCOM fast download protocol targ"


def hello_reply(block=1024, base=0, name=b"NAND 512MiB ONFI"):
    content = bytes([0x02]) + HELLO_MAGIC + bytes([2, 2]) + u32(block) + u32(base)
    content += bytes([len(name)]) + name
    return frame(content)


def hw_info_reply(max_write=0x0400):
    return frame(bytes([0x08, 0x00, 0x01]) + struct.pack(">H", max_write) + bytes([0, 0, 0]))


def sahara(words, tail=b""):
    return b"".join(u32(w) for w in words) + tail


SAHARA_HELLO = sahara([1, 0x30, 2, 1, 0x1000, 0] + [0] * 6)


def sahara_read(image, offset, length):
    return sahara([3, 0x14, image, offset, length])


SAHARA_END = sahara([4, 0x10, 7, 0])
SAHARA_DONE_RESP = sahara([6, 0x0C, 0])


def hex_record(rtype, address, data):
    body = bytes([len(data)]) + struct.pack(">H", address) + bytes([rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return (":" + (body + bytes([checksum])).hex().upper() + "\r\n").encode()


HEX_FILE = (hex_record(4, 0, [0x00, 0x10]) + hex_record(0, 0x0000, range(16)) +
            hex_record(0, 0x0010, [0x7E, 0x10, 0x7D] + list(range(0x20, 0x2D))) + hex_record(0, 0x0020, range(5)) +
            hex_record(5, 0, [0x00, 0x10, 0x00, 0x00]) + hex_record(1, 0, []))


def write(target, name, data):
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ini(name):
    with open(os.path.join(ROOT, "res", "ini", name), "rb") as f:
        return f.read()


def seeds():
    # PKT_BUFF: op byte (0 alloc, 1 add, 2 delete, 3 extract, 4 free, 5 clear, 6 text), u16, bytes.
    write("fuzz_pkt_buff", "add_until_full",
          bytes([0]) + u16(10) + bytes([1]) + u16(9) + b"ABCDEFGHI" + bytes([1]) + u16(1) + b"J")
    write("fuzz_pkt_buff", "partial_delete",
          bytes([0]) + u16(11) + bytes([1]) + u16(10) + b"ABCDEFGHIJ" + bytes([2]) + u16(4) +
          bytes([6, 3]) + u16(100) + bytes([6]))
    write("fuzz_pkt_buff", "misuse",
          bytes([1]) + u16(3) + b"abc" + bytes([2]) + u16(1) + bytes([0]) + u16(6144) +
          bytes([0]) + u16(5) + bytes([2]) + u16(6) + bytes([4, 4, 5]))

    for i, reply in enumerate([b"\r\n+CSQ: 20,99\r\n\r\nOK\r\n", b"OK\r\n",
                               b"\r\n1234\r\n\r\nOK\r\n", b"ERROR\r\n",
                               b"AT+YNVR=?\r\n+YNVR: (0-6000),128\r\n\r\nOK\r\n",
                               b"AT+YNVR=5,0\r\r\n+YNVR: \"0A0B\"\r\n\r\nOK\r\n"]):
        write("fuzz_at_reply", "reply_%d" % i, reply)

    # Token splitters: capacity, separator, delimiters (short text), text.
    write("fuzz_text_helpers", "dots", bytes([4]) + b"." + short(".") + b"1.2.3.4.5")
    write("fuzz_text_helpers", "commas", bytes([3]) + b"," + short(",") + b",a,,b,")
    write("fuzz_text_helpers", "path", bytes([16]) + b"\\" + short("/\\") + b"C:\\tools\\a.exe")
    write("fuzz_text_helpers", "at_reply", bytes([8]) + b":" + short("\r\n, ") +
          b"+YNVR: 5,0,1,16\r\nOK")
    write("fuzz_text_helpers", "hex", bytes([2]) + b"x" + short("") + b"1A2b3C4dFFFFFFFFF")

    # Profile: exists flag, u16 length, file, three probes (section, key), writes.
    def profile(text, probes, writes_):
        out = bytes([1]) + u16(len(text)) + text
        for section, key in probes:
            out += short(section) + short(key)
        for section, key, value in writes_:
            out += short(section) + short(key) + short(value)
        return out

    write("fuzz_profile", "main_config", profile(
        ini("MainConfig.ini"), [("Main", "NALVIO_CMD"), ("main", "other"), ("X", "Y")],
        [("Main", "NALVIO_CMD", "1"), ("Main", "New_Key", " spaced "), ("Other", "A", "\"q\"")]))
    write("fuzz_profile", "params_main", profile(
        ini("Params_Main.ini"), [("FIREHOSE", "QD_1"), ("FIREHOSE", "QD_4"), ("", "")],
        [("FIREHOSE", "QD_2", "-1"), ("firehose", "qd_3", "0x1F")]))
    write("fuzz_profile", "access_codes", profile(
        ini("Access_Codes.ini"), [("Access_Codes", "Station_Code"), ("a", "b"), ("c", "d")],
        [("Access_Codes", "DL_Unlock_Code", "NEW"), ("Access_Codes", "Bad\r", "x")]))
    write("fuzz_profile", "comments_and_bom", profile(
        b"\xef\xbb\xbf; comment\r\n[S]\r\nk = v \r\n\r\n[T]\nk=w", [("S", "k"), ("T", "k"),
                                                                ("S", "K")],
        [("S", "k2", "v2"), ("T", "k", "changed"), ("U", "k", "new")]))

    # Platform recogniser: flags, module text, folder, chosen, ptable, neighbours.
    def recogniser(flags, module, folder, chosen, ptable=b"", names=()):
        out = bytes([flags]) + short(module) + short(folder) + short(chosen)
        out += bytes([len(ptable)]) + ptable
        for name in names:
            out += bytes([0]) + short(name)
        return out

    write("fuzz_platform_recogniser", "nv75_cfg", recogniser(1, "MTK", "NV75_fw", "scatter.cfg"))
    write("fuzz_platform_recogniser", "bootloader_cfg",
          recogniser(1, "MTK_NB", "pkg", "x.cfg", names=["x.cfg_bootloader", "BOOTLOADER.bin"]))
    write("fuzz_platform_recogniser", "module_list", recogniser(1, "MTK_NB_V2", "pkg", "a.cfg"))
    write("fuzz_platform_recogniser", "bat_9500",
          recogniser(3, "", "his", "fw.bat", b"0123456789ABCDEF9500xyz", ["fw.bat.bak"]))
    write("fuzz_platform_recogniser", "nv725_bin",
          recogniser(1, "", "eflash", "BootLoader_NV725.BIN", names=["app.bin"]))
    write("fuzz_platform_recogniser", "qualcomm",
          recogniser(1, "", "QC", "FW.MBN", names=["NPRG6695.hex", "ENPRG6695.hex", "x.zip"]))
    write("fuzz_platform_recogniser", "dotted_folder", recogniser(0, "", "a.b", "firmware"))

    # Qualcomm package model: flags, chosen, neighbours (kind byte, name).
    def qc_package(chosen, names, flags=1):
        out = bytes([flags]) + short(chosen)
        for name in names:
            out += bytes([0]) + short(name)
        return out

    write("fuzz_qc_recognise_hex", "hex_6695", qc_package("NPRG6695.hex", [
        "ENPRG6695.hex", "partition.mbn", "dbl.mbn", "fsbl.mbn", "osbl.mbn", "amss.mbn",
        "efs2.mbn", "module.qcn", "boot.img", "recovery-boot.img", "rootfs.yaffs2",
        "yaffs_head.aa", "yaffs_head.ab"]))
    write("fuzz_qc_recognise_hex", "hex_9x15", qc_package("NPRG9x15.hex", [
        "ENPRG9x15.hex", "partition.mbn", "Partition2.MBN", "sbl1.mbn", "sbl2.mbn", "rpm.mbn",
        "APPSBOOT.MBN", "dsp1.mbn", "dsp2.mbn", "dsp3.mbn", "usr-image.yaffs2",
        "recovery-image.yaffs2", "halmirune.mbn"], flags=3))
    write("fuzz_qc_recognise_hex", "duplicates", qc_package("prg6270.hex", [
        "a.hex", "bb.hex", "cefs.mbn", "efs2.mbn", "PARTITION_B.MBN", "system.img"]))
    write("fuzz_qc_recognise_hex", "nand_9x07", qc_package("prog_nand_firehose_9x07.mbn", [
        "NON-HLOS.ubi", "sbl1.mbn", "rawprogram_nand_p4K_b256K_update.xml", "patch.xml"]))

    # HDLC: small capacity, raw bytes.
    for i, raw in enumerate([ACK, frame([0x06]), hello_reply(), hw_info_reply(),
                             frame([0x7E, 0x7D, 0x01]), frame([0x1A, 0x00]),
                             b"\x7D\x5E\x7D\x5D\x01\x7E\x55", b"\x13\x0C\xD2\x7A\x7E"]):
        write("fuzz_hdlc", "frame_%d" % i, bytes([7 + i]) + raw)

    # HEX parser: u16 block size, multiplier byte, data room, HEX text.
    write("fuzz_qc_hex_parser", "programmer", u16(16) + bytes([1, 40]) + HEX_FILE)
    write("fuzz_qc_hex_parser", "block_512", u16(511) + bytes([0, 20]) + HEX_FILE)
    write("fuzz_qc_hex_parser", "no_end_record", u16(8) + bytes([1, 20]) + HEX_FILE[:-13])
    write("fuzz_qc_hex_parser", "single_record", u16(4) + bytes([1, 6]) +
          hex_record(0, 0x1234, [1, 2, 3, 4, 5, 6, 7, 8]))
    # Short lines, but the end record's span runs on through 242 bytes of padding to the next
    # ':': longer than the carried-over room of a block of 17 (chunks of 85), a reported failure.
    write("fuzz_qc_hex_parser", "padded_end_record",
          u16(16) + bytes([0x30, 0x0D]) + b":00010000E7\r\n:00000201FF\r" + b"Y\0" * 121 +
          b"\n:00010000E0")

    # DMSS: operation, options, HEX text (u16 length), u16 argument, script.
    def dmss(op, options, script, hex_text=b"", argument=0):
        return bytes([op, options]) + u16(len(hex_text)) + hex_text + u16(argument) + script

    write("fuzz_qc_dmss", "nop_ack", dmss(0, 0, whole(ACK)))
    write("fuzz_qc_dmss", "ping_pbl", dmss(1, 0, whole(b"\x7E\x0C...PBL boot loader\x7E")))
    write("fuzz_qc_dmss", "ping_diag", dmss(1, 1, whole(b"\x13\x0C\xD2\x7A\x7E")))
    write("fuzz_qc_dmss", "ping_9x15", dmss(1, 2, split(b"\x0C\xE1\x00\xE1 9x15", 3)))
    write("fuzz_qc_dmss", "switch_diag", dmss(2, 0, whole(b"\x3A\xA1\x6E\x7E")))
    write("fuzz_qc_dmss", "switch_uart", dmss(3, 8, whole(b"AT+YDL=115200\r\r\nOK\r\n")))
    write("fuzz_qc_dmss", "downloader_osbl", dmss(4, 0, silent() + whole(b"OSBL")))
    write("fuzz_qc_dmss", "hw_info", dmss(5, 0, whole(hw_info_reply())))
    write("fuzz_qc_dmss", "go", dmss(6, 0, whole(ACK), argument=0x1000))
    write("fuzz_qc_dmss", "hex_download_v1", dmss(7, 0, whole(ACK) * 4,
                                                  HEX_FILE, argument=15))
    write("fuzz_qc_dmss", "hex_download_v2",
          dmss(7, 2, whole(ACK) + write_fails() + whole(ACK) + whole(ACK) + whole(ACK),
               HEX_FILE, argument=15))
    write("fuzz_qc_dmss", "hw_info_then_hex",
          dmss(9, 0, whole(hw_info_reply(0x0010)) + whole(ACK) * 4, HEX_FILE))
    write("fuzz_qc_dmss", "frame_exchange", dmss(8, 0x10, whole(ACK + ACK), argument=0x0002))

    # Streaming: operation, options, u16 argument, aux (u16 length), script.
    def stream(op, options, script, aux=b"", argument=0):
        return bytes([op, options]) + u16(argument) + u16(len(aux)) + aux + script

    write("fuzz_qc_streaming", "hello", stream(0, 0, whole(hello_reply()), argument=10))
    write("fuzz_qc_streaming", "hello_long_name",
          stream(0, 0x20, split(hello_reply(name=b"N" * 200), 30), argument=10))
    write("fuzz_qc_streaming", "hello_base", stream(0, 0, whole(hello_reply(base=0x100000))))
    write("fuzz_qc_streaming", "close", stream(1, 0, whole(frame([0x16, 0x00]))))
    write("fuzz_qc_streaming", "security", stream(2, 0, whole(frame([0x18, 0x00])), argument=1))
    write("fuzz_qc_streaming", "dload_flag", stream(3, 0, whole(b"\x7E\x61\x00\x00\x7E")))
    write("fuzz_qc_streaming", "partition_override",
          stream(4, 0x1B, whole(frame([0x1A, 0x01])) + whole(frame([0x1A, 0x00])),
                 b"partition table bytes"))
    write("fuzz_qc_streaming", "open", stream(5, 0, whole(frame([0x1C, 0x00])), argument=0x05))
    write("fuzz_qc_streaming", "open_cus_v2", stream(7, 3, whole(frame([0x1C, 0x00])), b"0:SBL"))
    write("fuzz_qc_streaming", "image", stream(8, 0, whole(frame([0x08] + [0] * 4)) * 3 +
                                            silent() + whole(frame([0x08, 0, 2, 0, 0])),
                                            bytes(range(256)) * 3, argument=511))
    write("fuzz_qc_streaming", "reset", stream(9, 0, whole(frame([0x0C]))))
    write("fuzz_qc_streaming", "hello_then_image",
          stream(10, 0, whole(hello_reply(block=256)) + whole(frame([0x08, 0, 0, 0, 0])) * 4,
                 bytes(range(200)) * 4, argument=10))
    write("fuzz_qc_streaming", "table_then_images",
          stream(11, 0x43, whole(frame([0x1A, 0x00])) + whole(frame([0x1C, 0x00])) +
                 whole(frame([0x08, 0, 0, 0, 0])) + whole(frame([0x16, 0x00])), b"P" * 300,
                 argument=299))

    # Sahara: operation, options, image (u16 length), script.
    def sa(op, options, script, image=b""):
        return bytes([op, options]) + u16(len(image)) + image + script

    image = bytes(range(256)) * 8
    write("fuzz_qc_sahara", "ping_sa", sa(0, 0, whole(SAHARA_HELLO)))
    write("fuzz_qc_sahara", "ping_streaming", sa(0, 0, whole(ACK)))
    write("fuzz_qc_sahara", "download_normal", sa(1, 1, whole(SAHARA_HELLO) +
                                                 whole(sahara_read(7, 0, 1024)) +
                                                 whole(sahara_read(7, 1024, 1024)) +
                                                 whole(SAHARA_END) + whole(SAHARA_DONE_RESP),
                                                 image))
    write("fuzz_qc_sahara", "download_emergency", sa(1, 0, whole(SAHARA_HELLO) +
                                                    split(sahara_read(13, 0, 2048), 9) +
                                                    whole(SAHARA_END) + silent() +
                                                    whole(SAHARA_DONE_RESP), image))
    write("fuzz_qc_sahara", "beyond_image", sa(2, 1, whole(sahara_read(7, 2000, 100)), image))
    write("fuzz_qc_sahara", "mid_transfer", sa(1, 0, whole(SAHARA_END)))
    write("fuzz_qc_sahara", "query", sa(3, 1, whole(b"xx" + sahara_read(7, 16, 32)),
                                        SAHARA_HELLO))
    write("fuzz_qc_sahara", "image", sa(4, 9, whole(sahara_read(7, 1088, 512)) + whole(SAHARA_END) +
                                        whole(SAHARA_DONE_RESP), image))

    # Frame reader: options, reply code, shortest raw frame, frames, pattern, matches, bytes.
    def reader(options, code, min_raw, frames, pattern, matches, received):
        return bytes([options, code, min_raw, frames - 1]) + short(pattern) + bytes([matches]) + \
            received

    write("fuzz_qc_frame_reader", "ack", reader(0, 0x02, 0, 1, b"", 0, ACK))
    write("fuzz_qc_frame_reader", "hello_threaded", reader(1, 0x02, 52, 1, b"", 0, hello_reply()))
    write("fuzz_qc_frame_reader", "two_frames", reader(0, 0x1C, 3, 2, b"", 0,
                                                       b"noise" + frame([0x1C]) + frame([0x1C])))
    write("fuzz_qc_frame_reader", "bad_crc", reader(1, 0x16, 3, 1, b"", 0, b"\x7E\x16\x00\x00\x7E"))
    write("fuzz_qc_frame_reader", "acks_counted", reader(2, 0, 0, 1, ACK, 3, ACK * 3))
    write("fuzz_qc_frame_reader", "acks_threaded", reader(3, 0, 0, 1, ACK, 2, ACK + b"\x00" + ACK))

    # NV replies over AT: the bytes as received.
    for i, reply in enumerate([
            b"AT+YNVR=?\r\r\n+YNVR: (0-7233),128\r\n\r\nOK\r\n",
            b"AT+YNVR=19\r\r\n+YNVR: 19,0,1,6\r\n\r\nOK\r\n",
            b"AT+YNVR=12,0\r\r\n+YNVR: \"0A0b\"\r\n\r\nOK\r\n",
            b"AT+YNVR=7,0\r\r\nERROR\r\nAT+YNVR=8,0\r\r\n+YNVR: \"\"\r\n",
            b"AT+YNVR=5\r\r\n+YNVR: 5, 0, 0, 2\r\n",
            b"xx\r\nAT+YNVR=3,0\r\r\n+YNVR: \"" + b"AB" * 300 + b"\"\r\n"]):
        write("fuzz_qc_nv_parse", "reply_%d" % i, reply)

    # .ykd: u16 length asked by the module, then records.
    def ykd(item, block):
        return bytes([0x26]) + u16(item) + (bytes(block) + bytes(128))[:128]

    write("fuzz_qc_ykd", "plain_and_indexed",
          u16(4) + ykd(2, [1, 2, 3, 4]) + ykd(12, [0, 1, 1, 1]) + ykd(12, [1, 2, 2, 2]))
    write("fuzz_qc_ykd", "full_block", u16(128) + ykd(11, [0x5A] * 128))
    write("fuzz_qc_ykd", "short_file", u16(200) + ykd(29, [9, 9])[:100])

    # NV exchanges: operation, options, .ykd bytes (u16 length), item, index, script (or the
    # received bytes for the two parsers).
    def nv(op, options, script, ykd_bytes=b"", item=5, index=0):
        return bytes([op, options]) + u16(len(ykd_bytes)) + ykd_bytes + bytes([item, index]) + \
            script

    def at(text):
        return whole(text.encode() if isinstance(text, str) else text)

    write("fuzz_qc_nv_at", "probe", nv(0, 1, at("ATE1\r\r\nOK\r\n")))
    write("fuzz_qc_nv_at", "range", nv(1, 0, at("AT+YNVR=?\r\r\n+YNVR: (0-45),128\r\n\r\nOK\r\n")))
    write("fuzz_qc_nv_at", "data", nv(2, 0, at("AT+YNVR=5,0\r\r\n+YNVR: \"0A0B\"\r\n\r\nOK\r\n")))
    write("fuzz_qc_nv_at", "data_error", nv(2, 0, at("AT+YNVR=5,1\r\r\nERROR\r\n"), index=1))
    write("fuzz_qc_nv_at", "params", nv(3, 0, at("AT+YNVR=5\r\r\n+YNVR: 5,0,0,2\r\n\r\nOK\r\n")))
    write("fuzz_qc_nv_at", "write", nv(4, 0, at("AT+YNVW=5,0,\"0102\"\r\r\nOK\r\n"), b"\x01\x02"))
    write("fuzz_qc_nv_at", "batch_parser", nv(6, 0, (
        b"AT+YNVR=0,0\r\r\n+YNVR: \"0102\"\r\n\r\nOK\r\nAT+YNVR=1,0\r\r\nERROR\r\n"
        b"AT+YNVR=2\r\r\n+YNVR: 2,0,0,1\r\nAT+YNVR=2,0\r\r\n+YNVR: \"FF\"\r\n")))
    write("fuzz_qc_nv_at", "params_parser", nv(7, 0, (
        b"AT+YNVR=0\r\r\n+YNVR: 0,0,0,2\r\n\r\nOK\r\nAT+YNVR=2\r\r\n+YNVR: 2, 0, 1, 3\r\n"
        b"+YNVR: 4,0\r\n")))
    backup = (at("AT+YNVR=?\r\r\n+YNVR: (0-2),128\r\n\r\nOK\r\n") +
              at("AT+YNVR=0,0\r\r\n+YNVR: \"01020304\"\r\n\r\nOK\r\n") +
              at("AT+YNVR=1,0\r\r\nERROR\r\n") +
              split(b"AT+YNVR=2,0\r\r\n+YNVR: \"010101\"\r\n\r\nOK\r\n", 12) +
              at("AT+YNVR=0\r\r\n+YNVR: 0,0,0,4\r\n\r\nOK\r\n") +
              at("AT+YNVR=2\r\r\n+YNVR: 2,0,1,3\r\n\r\nOK\r\n") +
              at("AT+YNVR=2,1\r\r\n+YNVR: \"020202\"\r\n\r\nOK\r\n") +
              at("AT+YNVR=2,2\r\r\nERROR\r\n"))
    write("fuzz_qc_nv_at", "backup", nv(5, 0, backup))
    restore_file = ykd(2, [1, 2, 3, 4]) + ykd(12, [0, 1, 1, 1]) + ykd(12, [1, 2, 2, 2])
    restore = (at("AT+YNVR=?\r\r\n+YNVR: (0-45),128\r\n\r\nOK\r\n") +
               at("AT+YNVR=2\r\r\n+YNVR: 2,0,0,4\r\n\r\nOK\r\n") + at("OK\r\n") +
               at("AT+YNVR=12\r\r\n+YNVR: 12,0,1,3\r\n\r\nOK\r\n") + at("OK\r\n") +
               at("ERROR\r\n"))
    write("fuzz_qc_nv_at", "restore", nv(9, 0, restore, restore_file))
    write("fuzz_qc_nv_at", "restore_cut", nv(9, 0, restore, restore_file[:300]))

    # Device table file (u16 length) and names file.
    table = (b"# com\tpath\tvid\tpid\tmi\tserial\tinstance\tfriendly\tdesc\tservice\tlocation"
             b"\thubport\tusbpath\tpresent\n"
             b"com=12\tpath=/dev/ttyUSB2\tvid=6D3B\tpid=0125\tmi=2\tserial=\t"
             b"instance=USB\\VID_6D3B&PID_0125&MI_02\\6&2c4f0fd8&0&0002\t"
             b"friendly=Tervane USB AT Port (COM12)\tdesc=Tervane USB AT Port\tservice=option\t"
             b"location=Port_#0003.Hub_#0001\thubport=3\tusbpath=1-2.3\tpresent=1\n"
             b"com=0\tpath=\tvid=05C6\tpid=9008\tmi=\tinstance=\tfriendly=\tdesc=QDLoader\t"
             b"service=qcusbser\tlocation=\thubport=0\tusbpath=1-4\tpresent=1\n"
             b"com=41\tpath=/dev/pts/7\tdesc=Simulated DM port\n")
    write("fuzz_port_list", "table_and_names", u16(len(table)) + table + ini("Device_Names.ini"))
    # The first instance name of an id (in name order) is longer than 127 characters: the list
    # holds nothing, yet the lookup succeeds.
    long_first = (b"com=30\tvid=6D3B\tpid=0125\tmi=0\tinstance=USB\\VID_6D3B&PID_0125&MI_00\\b"
                  b"\tpresent=1\n"
                  b"com=31\tvid=6D3B\tpid=0125\tmi=0\tinstance=USB\\VID_6D3B&PID_0125&MI_00\\" +
                  b"a" * 130 + b"\tpresent=1\n")
    write("fuzz_port_list", "long_first_instance", u16(len(long_first)) + long_first)
    write("fuzz_port_list", "sparse", u16(40) + b"com=3\ncom=x\tvid=zz\nmi=-5\tinstance=a\\b\\c\n\r" +
          b"[VID_6D3B&PID_0125]\r\nName=Tervane\r\n")

    # Package: entries of kind (0 file, 1 folder, 2 link), name, data or link target.
    def package(*entries):
        out = b""
        for kind, name, body in entries:
            out += bytes([kind]) + short(name) + short(body)
        return out

    write("fuzz_package", "plain", package((1, "fw/", ""), (0, "fw/a.mbn", "AAAA"),
                                           (0, "fw/sub/b.cfg", "B")))
    write("fuzz_package", "escaping", package((0, "../escape.txt", "x"), (0, "ok.txt", "y")))
    write("fuzz_package", "absolute", package((0, "/tmp/abs.txt", "x")))
    write("fuzz_package", "drive", package((0, "C:\\win.txt", "x")))
    write("fuzz_package", "link_out", package((2, "out", "../../beside"), (0, "out/x.txt", "x")))
    write("fuzz_package", "link_inside", package((0, "a.bin", "data"), (2, "b.bin", "a.bin")))
    write("fuzz_package", "backslash_dots", package((0, "fw\\..\\..\\x", "x")))


if __name__ == "__main__":
    seeds()
    sys.exit(0)
