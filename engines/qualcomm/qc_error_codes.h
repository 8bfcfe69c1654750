// QC_ERROR_CODE values: the numeric code of a channel's last failure. The text always goes to the
// engine's error text beside the code. Codes 1071 to 1074 and 1077 are not used.
#pragma once

constexpr int QC_ERR_NONE = 0;  // set at the start of every job

constexpr int QC_ERR_FIXTURE_RELOAD = 113;
constexpr int QC_ERR_EDL_PORT = 114;  // EDL port not found or switch failed
constexpr int QC_ERR_FIREHOSE_PROGRAMMER = 115;
constexpr int QC_ERR_RAWPROGRAM = 116;

constexpr int QC_ERR_FB_DM_PORT_WAIT = 1000;

// Steps of the serial download flows; 1016 is also the port wait of chip type 8.
constexpr int QC_ERR_SERIAL_FLOW_FIRST = 1001;
constexpr int QC_ERR_SERIAL_FLOW_LAST = 1021;
constexpr int QC_ERR_PORT_WAIT_9X06 = 1016;

constexpr int QC_ERR_PING_DLOAD_PORT = 1022;
constexpr int QC_ERR_UART_SWITCH_NO_DATA = 1023;
constexpr int QC_ERR_UART_SWITCH_BAD_DATA = 1024;
constexpr int QC_ERR_DLOAD_FLAG = 1025;
constexpr int QC_ERR_DMSS_HW_INFO = 1026;
constexpr int QC_ERR_STREAM_HELLO = 1027;

// NV backup and restore over AT commands and the NV entry points.
constexpr int QC_ERR_NV_FIRST = 1028;
constexpr int QC_ERR_NV_LAST = 1070;

// Chip family detection.
constexpr int QC_ERR_FW_DIR = 1075;
constexpr int QC_ERR_DETECT_BB_CHIP = 1076;

// Fastboot device query.
constexpr int QC_ERR_FB_DEVICES_FIRST = 1078;
constexpr int QC_ERR_FB_DEVICES_LAST = 1079;

// fh_loader and QSaharaServer steps.
constexpr int QC_ERR_TOOL_FIRST = 1080;
constexpr int QC_ERR_TOOL_LAST = 1093;

// Port waits of the transport layer.
constexpr int QC_ERR_PORT_WAIT_FIRST = 1094;
constexpr int QC_ERR_PORT_WAIT_LAST = 1095;

// ZURa boot tools.
constexpr int QC_ERR_ZURA_FIRST = 1096;
constexpr int QC_ERR_ZURA_LAST = 1105;
