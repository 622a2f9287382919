#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz harness into corpus/<harness>/.

Seeds are small, valid examples of each surface (so that fuzzing starts from the shapes the
program reads) plus reproducers of faults that were mended. Run it again after changing it;
files it does not write are left alone.
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def xml_plist(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<plist version="1.0">\n' + body + '\n</plist>\n')


def binary_plist(objects, top=0, ref_size=1):
    """objects: encoded object bytes, references ref_size bytes wide."""
    out = bytearray(b"bplist00")
    offsets = []
    for obj in objects:
        offsets.append(len(out))
        out += obj
    table = len(out)
    offset_size = 2 if table < 0x10000 else 4
    for offset in offsets:
        out += offset.to_bytes(offset_size, "big")
    out += bytes(6) + bytes([offset_size, ref_size]) + struct.pack(">QQQ", len(objects), top, table)
    return bytes(out)


def ascii_string(text):
    data = text.encode("ascii")
    assert len(data) < 15
    return bytes([0x50 | len(data)]) + data


# --- strict JSON
put("strict_json", "object", '{"a":1,"b":[true,false,null,"x\\u00e9\\n"],"c":{"d":-2.5e-3}}')
put("strict_json", "array", '[0,-0,18446744073709551615,-9223372036854775808,1.5,"\\ud83d\\ude00"]')
put("strict_json", "nested", "[" * 64 + "]" * 64)
put("strict_json", "text", '"plain text"')
put("strict_json", "empty_key", '{"":1}')
# Mended: a repeated empty key and bytes after a NUL were taken; nesting had no bound.
put("strict_json", "repeated_empty_key", '{"":1,"":0}')
put("strict_json", "nul_then_bytes", b"13\x00x")
# Mended: the page's bridge cut its message at the first NUL, so a readable message followed by a
# NUL and anything at all was answered; the whole text goes to the reader now.
put("strict_json", "bridge_message_nul_then_bytes", b'{"key":"AAAAAAAAAAAAAAAAAAAA","name":"history"}\x00garbage')
put("strict_json", "too_deep", "[" * 65 + "]" * 65)
put("strict_json", "deep_member", '{"key":"k","name":"n","args":' + "[" * 20000 + "]" * 20000 + "}")
# A repeated key inside one member: the rest of the object is still read.
put("strict_json", "member_problem", '{"name":"x","args":{"a":1,"a":2},"more":[' + "[" * 80 + "]" * 80 + ']}')
# A member named twice at the top: that member reads as null, the rest is kept.
put("strict_json", "repeated_member", '{"key":"k","name":"n","args":{},"name":["m"]}')
# Mended: a lone surrogate, escaped in a page's message (JSON.stringify writes one so) or standing
# in it, left the call unanswered; the bridge reads each as U+FFFD.
put("strict_json", "bridge_message_lone_surrogates",
    '{"key":"AAAAAAAAAAAAAAAAAAAA","name":"\\ud800","args":{"\\udfff":"a\\udc00\\ud800b\\ud83d\\ude00\\\\ud800"}}')

# --- record files
put("record_files", "settings", '{"mode":"pick","picked":["Documents","Pictures"],"extra":["/Users/ann/Work"],'
    '"dest":{"root":"/Volumes/Drive","kind":"removable","label":"Drive","folder":""},"eject_after":false,'
    '"watch_drive":true,"freq":"weekly","every_hours":4,"days":[1,3,5],"month_mode":"day","month_day":1,'
    '"month_nth":1,"month_wday":6,"dates":[],"at_min":1200,"setup_done":true,"terms_accepted":3,'
    '"phones":[{"key":"ann","name":"Ann\'s iPhone","kind":"iphone","folder":"","on":true,"last_ok":0,'
    '"last_try":0,"last":{"name":"Ann\'s iPhone","files":2,"bytes":10,"kept":0,"media":2,"oldest":"2024-01",'
    '"newest":"2024-02","also_in_backup":0,"folder":"Ann","on_phone_files":2,"on_phone_bytes":10,'
    '"storage_total":100,"storage_free":50,"problem":"","errors":[]}}],"cloud_fetch":true}')
put("record_files", "settings_array", '["all",[],[],null,false,true,"daily",4,[1,3,5]]')
put("record_files", "history", '[{"when":1765872000,"ok":true,"kind":"","message":"Finished","dest":"/Volumes/Drive",'
    '"snapshot":"","files_new":3,"files_changed":1,"total_files":10,"total_bytes":1000,"bytes_added":300,'
    '"seconds":1.5,"problems":["a.txt: could not be read"],"ejected":false,"phones":[]}]')
put("record_files", "backup_folders", '{"folders":[{"path":"/Volumes/Drive/Family Backup","made":1797485167526590547,'
    '"mark":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65"},{"path":"/Volumes/Other/Quorvale Backup 01-02-2026","made":0}]}')
put("record_files", "backup_folder_mark", '5f0c2d9e8a7b41c3a6e2d1f09b8c7a65\n')
put("record_files", "backup_folder_mark_owner", '{"id":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65","computer":"Ann\'s Mac",'
    '"user":"ann","home":"/Users/ann","hardware":"6F3C1D2A-8B4E-4C1F-9A3D-2E5B7C9D0F11"}\n')
# Marks of other forms than this release writes: each is someone's backup that can't be read.
put("record_files", "backup_folder_mark_crlf", '5f0c2d9e8a7b41c3a6e2d1f09b8c7a65\r\n')
put("record_files", "backup_folder_mark_capitals", '5F0C2D9E8A7B41C3A6E2D1F09B8C7A65\n')
put("record_files", "backup_folder_mark_empty", '')
put("record_files", "backup_folder_mark_null_field", '{"id":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65","computer":null,'
    '"user":"ann","home":"/Users/ann","hardware":""}')
put("record_files", "backup_folder_mark_no_hardware", '{"id":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65",'
    '"computer":"Ann\'s Mac","user":"ann","home":"/Users/ann"}')
# The record of a drive's clock: a run 30 s ahead, a run that never ended, and damaged forms.
put("record_files", "drive_clock", '{"runs":[{"from":1700000000000000000,"to":1700000060000000000,'
    '"ahead_least":29990000000,"ahead_most":32000000000},{"from":1700003600000000000,"to":null,'
    '"ahead_least":-10000000,"ahead_most":2000000000}]}\n')
put("record_files", "drive_clock_out_of_order", '{"runs":[{"from":5,"to":6,"ahead_least":0,"ahead_most":4},'
    '{"from":1,"to":2,"ahead_least":0,"ahead_most":4}]}')
put("record_files", "drive_clock_huge_offset", '{"runs":[{"from":1,"to":2,"ahead_least":-9223372036854775808,'
    '"ahead_most":9223372036854775807}]}')
put("record_files", "recent", '{"dir":"/Volumes/Drive/Quorvale Backup","when":1765872000,"copied":["Documents/a.txt"]}')
put("record_files", "left_out", '{"dir":"/Volumes/Stick/Quorvale Backup","when":1765872000,"names":['
    '{"why":"too_large","rel":"Documents/film.mov","source":"/Users/ann/Documents/film.mov","size":4831838208,'
    '"files":1,"note":"/Users/ann/Documents/film.mov (4.8 GB) was not backed up."},'
    '{"why":"twin","rel":"Documents/report.txt","source":"/Users/ann/Documents/report.txt","size":0,"files":1,'
    '"note":"n"}]}')
put("record_files", "left_out_tied", '{"dir":"/Volumes/Stick/Quorvale Backup","when":1765872000,'
    '"mark":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65","format":"fat","largest_file":4294967295,"names":['
    '{"why":"too_large","rel":"Documents/big.bin","source":"/Users/ann/Documents/big.bin","size":12000000,'
    '"files":1,"note":"n","drive_said":true},'
    '{"why":"name","rel":"Documents/de\u007fl.txt","source":"/Users/ann/Documents/de\u007fl.txt","size":3,'
    '"files":1,"note":"n"}]}')
put("record_files", "left_out_drive_said_text", '{"dir":"/V","when":1,"mark":7,"names":[{"why":"too_large",'
    '"rel":"a","source":"/a","size":1,"files":1,"note":"n","drive_said":"yes"}]}')
put("record_files", "terms", '{"version":4,"updated":"2026-12-01","title":"Terms","intro":"Read these.",'
    '"sections":[{"heading":"1. Who we are","paras":["We make backups."]}]}')
put("record_files", "network_folders", '{\n  "shares": {\n    "/Volumes/Backups": ["nas.local", "Backups"]\n  }\n}')
put("record_files", "huge_seconds", '[{"when":1,"ok":false,"seconds":1e400}]')


def equal_copies(lines, count=None):
    """The copies a backup found equal to their sources, as the program stores them, summed."""
    body = "quorvale equal copies 1\n" + "".join(line + "\n" for line in lines)
    total = len(lines) if count is None else count
    return body + "end\t%d\t%s\n" % (total, hashlib.sha256(body.encode()).hexdigest())


CARD_COPY = "\t262144\t1700000007000000000\t1700000007000000000\t12\t262144\t1765872001000000000\t1765872001000000000\t40\t-4000000\t2003000000"
put("record_files", "equal_copies", equal_copies(["Photos/IMG_1000.JPG" + CARD_COPY, "Photos/IMG_1001.JPG" + CARD_COPY]))
put("record_files", "equal_copies_escaped_rel", equal_copies(["odd\\tname\\n\\\\" + CARD_COPY]))
put("record_files", "equal_copies_empty", equal_copies([]))
put("record_files", "equal_copies_out_of_order", equal_copies(["b" + CARD_COPY, "a" + CARD_COPY]))
put("record_files", "equal_copies_wrong_count", equal_copies(["a" + CARD_COPY], count=2))
put("record_files", "equal_copies_cut_short", equal_copies(["a" + CARD_COPY])[:-20])

# --- property lists
put("plist", "xml_dict", xml_plist(
    "<dict>\n\t<key>Name</key>\n\t<string>Ann &amp; Bob</string>\n\t<key>Count</key>\n\t<integer>-42</integer>\n"
    "\t<key>Ratio</key>\n\t<real>0.25</real>\n\t<key>When</key>\n\t<date>2024-02-29T12:00:00Z</date>\n"
    "\t<key>Blob</key>\n\t<data>AAEC/w==</data>\n\t<key>On</key>\n\t<true/>\n"
    "\t<key>List</key>\n\t<array>\n\t\t<false/>\n\t\t<string></string>\n\t\t<dict/>\n\t</array>\n</dict>"))
put("plist", "xml_nested", xml_plist("<array>" * 40 + "</array>" * 40))
put("plist", "binary_dict", binary_plist([bytes([0xD1, 1, 2]), ascii_string("a"), bytes([0x10, 1])]))
put("plist", "binary_kinds", binary_plist([
    bytes([0xA6, 1, 2, 3, 4, 5, 6]),
    bytes([0x23]) + struct.pack(">d", 2.5),
    bytes([0x33]) + struct.pack(">d", 7e8),
    bytes([0x43, 1, 2, 3]),
    bytes([0x80, 9]),
    bytes([0x09]),
    bytes([0x61, 0x00, 0xE9]),
]))
# Mended: the XML writer turned CR into LF and lost strings of white space alone.
put("plist", "binary_cr_and_blanks", binary_plist(
    [bytes([0xD1, 1, 2]), ascii_string(" "), bytes([0xA5, 3, 4, 5, 6, 7])]
    + [ascii_string(text) for text in ["\r", "line\r\nend", "   ", "\t\n \t", ""]]))
put("plist", "xml_cr_and_blanks", xml_plist(
    "<dict><key> </key><array><string>&#13;</string><string>line&#13;\nend</string>"
    "<string>   </string><string>\t\n</string></array></dict>"))
# Mended: the repeated-key check took time quadratic in the keys of a dictionary.
many = 4000
put("plist", "binary_many_keys", binary_plist(
    [bytes([0xDF, 0x11]) + struct.pack(">H", many)
     + b"".join(struct.pack(">H", 1 + i) for i in range(many)) + struct.pack(">H", 1 + many) * many]
    + [ascii_string("k%d" % i) for i in range(many)] + [bytes([0x09])], ref_size=2))
put("plist", "xml_many_keys_one_twice", xml_plist(
    "<dict>" + "".join("<key>k%d</key><true/>" % i for i in range(1500)) + "<key>k0</key><false/></dict>"))

# --- multiplexer replies: 16-byte little-endian header, then an XML property list
def mux_reply(body):
    body = body.encode()
    return struct.pack("<IIII", 16 + len(body), 1, 8, 7) + body

usb = ("<dict><key>DeviceID</key><integer>3</integer><key>MessageType</key><string>Attached</string>"
       "<key>Properties</key><dict><key>ConnectionType</key><string>USB</string>"
       "<key>SerialNumber</key><string>00008110-000A1B2C3D4E5F60</string></dict></dict>")
ipv4 = bytes([16, 2, 0xF2, 0x7E, 192, 168, 1, 5]) + bytes(8)
import base64
network = ("<dict><key>DeviceID</key><integer>4</integer><key>Properties</key><dict>"
           "<key>ConnectionType</key><string>Network</string><key>SerialNumber</key><string>net-1</string>"
           "<key>NetworkAddress</key><data>" + base64.b64encode(ipv4).decode() + "</data></dict></dict>")
put("multiplexer_reply", "device_list", mux_reply(xml_plist(
    "<dict><key>DeviceList</key><array>" + usb + network + "</array></dict>")))
put("multiplexer_reply", "connected", mux_reply(xml_plist(
    "<dict><key>MessageType</key><string>Result</string><key>Number</key><integer>0</integer></dict>")))
put("multiplexer_reply", "refused", mux_reply(xml_plist(
    "<dict><key>MessageType</key><string>Result</string><key>Number</key><integer>3</integer></dict>")))

# --- lockdown replies: 32-bit big-endian length, then an XML property list
def lockdown_frame(body):
    body = xml_plist(body).encode()
    return struct.pack(">I", len(body)) + body

put("lockdown_reply", "value", lockdown_frame(
    "<dict><key>Key</key><string>ProductVersion</string><key>Request</key><string>GetValue</string>"
    "<key>Value</key><string>17.5</string></dict>"))
put("lockdown_reply", "service", lockdown_frame(
    "<dict><key>EnableServiceSSL</key><true/><key>Port</key><integer>49152</integer>"
    "<key>Request</key><string>StartService</string><key>Service</key><string>com.apple.afc</string></dict>"))
# Mended: a Port above 65535 was cut to 16 bits (127614 became 62078, lockdown's own port).
put("lockdown_reply", "port_above_16_bits", lockdown_frame(
    "<dict><key>Port</key><integer>127614</integer>"
    "<key>Request</key><string>StartService</string><key>Service</key><string>com.apple.afc</string></dict>"))
put("lockdown_reply", "error", lockdown_frame(
    "<dict><key>Error</key><string>InvalidService</string><key>Request</key><string>StartService</string></dict>")
    + lockdown_frame("<dict/>"))

# --- file service answers: 40-byte header ("CFA6LPAA", four little-endian 64-bit numbers), then the payload
def afc_answer(operation, payload, number=0):
    return b"CFA6LPAA" + struct.pack("<QQQQ", 40 + len(payload), 40, number, operation) + payload

put("file_service_reply", "listing", afc_answer(2, b".\0..\0IMG_0001.JPG\0IMG_0002.HEIC\0"))
put("file_service_reply", "device_info", afc_answer(2, b"\0".join(
    [b"Model", b"iPhone15,2", b"FSTotalBytes", b"128000000000", b"FSFreeBytes", b"1000", b"FSBlockSize", b"4096", b""])))
put("file_service_reply", "status_error", afc_answer(1, struct.pack("<Q", 8)))

# --- camera helper lines
put("helper_command_line", "get", "get\tA1\t12\t/Volumes/Drive/Backup/Phones/Ann/DCIM\tIMG_0001.JPG\n")
put("helper_command_line", "several", "rescan\tA1\r\nget\tA1\t+3\tfolder\tname\nquit\n\nget\tA\t-1\n")
put("helper_event_line", "device", '{"ev":"device","id":"A","vid":1452,"kind":"iphone","name":"Ann\'s iPhone"}')
put("helper_event_line", "catalog", '{"ev":"catalog","id":"A","files":[["DCIM/a.jpg",4,1700000000],'
    '["DCIM/b.mov",2,1700000001],"bad",["DCIM/c.jpg"]]}')
put("helper_event_line", "got", '{"ev":"got","ok":true,"path":"/Volumes/Drive/x.jpg","n":1.5}')
_device_a = '{"ev":"device","id":"A","vid":1452,"kind":"iphone","name":"Ann"}\n'
put("helper_event_line", "catalog_in_pieces", _device_a +
    '{"ev":"catalog_part","id":"A","at":0,"files":[["DCIM/a.jpg",4,1],"bad"]}\n'
    '{"ev":"catalog_part","id":"A","at":2,"files":[["DCIM/b.jpg",4,1]]}\n'
    '{"ev":"catalog","id":"A","at":3,"files":[["DCIM/c.jpg",4,1]]}')
put("helper_event_line", "catalog_piece_missing_then_unreadable", _device_a +
    '{"ev":"catalog_part","id":"A","at":0,"files":[["DCIM/a.jpg",4,1]]}\n'
    '{"ev":"catalog","id":"A","at":2,"files":[["DCIM/c.jpg",4,1]]}\n'
    '{"ev":"catalog","id":"A","files":[["DCIM/a.jpg",4,1]]}\n'
    '{"ev":"catalog","id":"A","files":[["DCIM/a.jpg",4,')

# --- update files
def tar(entries):
    out = b""
    for name, data, mode, kind in entries:
        header = bytearray(512)
        header[0:len(name)] = name.encode()
        header[100:108] = b"%07o\0" % mode
        header[108:116] = b"0000000\0"
        header[116:124] = b"0000000\0"
        header[124:136] = b"%011o\0" % len(data)
        header[136:148] = b"15046314000\0"
        header[148:156] = b" " * 8
        header[156] = ord(kind)
        header[257:263] = b"ustar\0"
        header[263:265] = b"00"
        header[148:156] = b"%06o\0 " % sum(header)
        out += bytes(header) + data + bytes((512 - len(data) % 512) % 512)
    return out + bytes(1024)

put("update_archive", "program", tar([("quorvale-backup", b"\x7fELF program", 0o755, "0"),
                                      ("qv-phone", b"helper", 0o755, "0")]))
put("update_archive", "with_folder", tar([("./", b"", 0o755, "5"), ("./quorvale-backup", b"x", 0o644, "0")]))
put("update_archive", "escape", tar([("../evil", b"x", 0o644, "0")]))
put("update_names_list", "whole", b"Resources\x00qv-phone\x00quorvale-backup\x00/end\x00")
# Mended: a list cut short by a power failure read as a shorter list, or was not known for one.
put("update_names_list", "cut_at_a_name", b"Resources\x00qv-phone\x00")
put("update_names_list", "cut_in_a_name", b"Resources\x00qv-p")
put("update_names_list", "with_identities", b"Resources/13/1765872000/" + b"0f" * 32 + b"\x00quorvale-backup/11/1765872000/"
    + b"a9" * 32 + b"\x00/end\x00")
put("update_manifest", "manifest", '{"version":"0.2.0","url":"https://quorvale.com/backup/mac/0.2.0.tar",'
    '"signature":"dW50cnVzdGVkIGNvbW1lbnQ6IHg=","notes":"Faster."}')
put("update_manifest", "base64", "AAEC/w==")
put("update_manifest", "base64_high_byte", b"A\xb5EC/w==")  # a byte above 0x7f once read as "/"
# Signed trusted comment, offered version and archive address, one per line.
def offer(comment, version, url):
    return comment + "\n" + version + "\n" + url

site = "https://quorvale.com/backup/mac/"
put("signed_offer", "bound", offer("timestamp:1765872000\tfile:quorvale-backup-0.1.3.tar\tversion:0.1.3",
                                   "0.1.3", site + "quorvale-backup-0.1.3.tar"))
# Mended: a genuinely signed older archive offered as a newer version was installed.
put("signed_offer", "older_offered_as_newer", offer(
    "timestamp:1765872000\tfile:quorvale-backup-0.0.9.tar\tversion:0.0.9", "9.9.9", site + "quorvale-backup-0.0.9.tar"))
put("signed_offer", "no_version_signed", offer("timestamp:1765872000\tfile:update.tar", "9.9.9", site + "update.tar"))
put("signed_offer", "version_twice", offer("version:0.0.9\tversion:9.9.9\tfile:u.tar", "9.9.9", site + "u.tar"))
put("signed_offer", "version_longer", offer("file:u.tar\tversion:9.9.9x", "9.9.9", site + "u.tar"))
put("signed_offer", "version_one_digit_longer", offer("file:u.tar\tversion:9.9.90", "9.9.9", site + "u.tar"))
put("signed_offer", "other_archive", offer("file:quorvale-backup-0.0.9.tar\tversion:9.9.9", "9.9.9",
                                           site + "quorvale-backup-9.9.9.tar?f=quorvale-backup-0.0.9.tar"))

put("update_signature", "data", "the archive's bytes")
put("update_signature", "signature_file", "untrusted comment: signature\nRUQAAAAAAAAAAA==\n"
    "trusted comment: timestamp:1765872000\tfile:update.tar\nAAAA\n")

# --- places
put("mount_lines", "share", "nas\tbackups\n//ann@nas.local/Backups on /Volumes/Backups (smbfs, nodev, nosuid)\n"
    "/dev/disk1s1 on / (apfs, local, journaled)\n")
put("mount_lines", "escaped", "server\tmy%20files\n//nas/My%20Files on /Volumes/My Files (smbfs)\\040x\\\\\n")
put("disk_listing", "platform_device",
    '+-o J314sAP  <class IOPlatformExpertDevice, id 0x100000219, registered, matched, active, busy 0 (27 ms)>\n'
    '    {\n      "IOPlatformSerialNumber" = "C02XYZ"\n'
    '      "IOPlatformUUID" = "6F3C1D2A-8B4E-4C1F-9A3D-2E5B7C9D0F11"\n    }\n')
put("disk_listing", "external", xml_plist(
    "<dict><key>BusProtocol</key><string>USB</string><key>Internal</key><false/>"
    "<key>Ejectable</key><true/><key>DeviceNode</key><string>/dev/disk4s1</string></dict>"))
put("disk_listing", "image", xml_plist(
    "<dict><key>BusProtocol</key>\n\t<string>Disk Image</string><key>VirtualOrPhysical</key><string>Virtual</string></dict>"))
put("share_address", "windows", "\\\\NAS\\Backups\\Photos")
put("share_address", "smb", "smb://ann@nas.local/Backups/2024 Photos")
put("share_address", "user", '"ann@NAS/Backups"')
# Mended: an empty or ".." server after the user name.
put("share_address", "empty_server", "ann@/Backups")
put("share_address", "dotdot_server", "ann@../x")
# Mended: blanks or control characters around the server after the user name stayed in its name.
put("share_address", "blank_server", "ann@ nas/Backups")
put("share_address", "tab_server", "ann@\tnas\t/Backups")
put("share_address", "tab_dot_server", "a@\t./b")
put("share_address", "control_server", "ann@\x01nas/Backups")

# --- paths and names
put("path_rules", "folder_name", "  My Backup: 2024?.  ")
put("path_rules", "backup_path", "Documents/Letters/note.txt")
put("path_rules", "through_link", "Documents/Away/../../x")
put("path_rules", "catalogue", "DCIM/100APPLE/IMG_0001.JPG")
put("path_rules", "made_name", "a" * 250 + "\t.quorvale-copy")
# Mended: cleaning gave "." or ".." from dots around a wide space, or kept a final dot.
put("path_rules", "dots_around_space", ".\u3000.")
put("path_rules", "final_dot", "Backups.")
# Mended: a file whose name is not valid UTF-8 could not be restored alone by the text the page is
# shown (U+FFFD in place of the bad byte), and a restore whose name held NUL ran and did nothing.
put("path_rules", "shown_not_utf8", "Documents/caf\ufffd.txt")
put("path_rules", "bytes_not_utf8", b"Documents/caf\xe9.txt")
put("path_rules", "nul_in_name", b"Documents/Letters/note.txt\x00../../x")
# Mended: a restore into a relative folder made it under the program's working folder.
put("path_rules", "relative_folder", "rel/into")
