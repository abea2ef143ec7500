/*
 * Turns the numbers in a frame into readable names. Four tables pair values with names, one
 * template searches whichever it is given, and a thin function per table picks the right one. A
 * value without a row comes back as nullptr, which the caller must test before using it; Describe
 * does so and prints the number instead, so unknown frames still get a line.
 */
#include "iax2/names.h"

#include <iterator>

#include "iax2/elements.h"

namespace qxfax::iax2 {
namespace {

// The names are string literals, so the pointers handed out stay valid for the whole run and are
// not to be freed.
struct Name {
  uint32_t value;
  const char* name;
};

// These values repeat FrameType in frame.h by hand: a type added there prints as a number until it
// has a row here. The names differ in two places, NULL and CNG.
constexpr Name FRAME_TYPES[] = {
    {0x01, "DTMF_END"}, {0x02, "VOICE"}, {0x03, "VIDEO"}, {0x04, "CONTROL"},
    {0x05, "NULL"},     {0x06, "IAX"},   {0x07, "TEXT"},  {0x08, "IMAGE"},
    {0x09, "HTML"},     {0x0A, "CNG"},   {0x0C, "DTMF_BEGIN"},
};

constexpr Name IAX_COMMANDS[] = {
    {0x01, "NEW"},     {0x02, "PING"},    {0x03, "PONG"},     {0x04, "ACK"},
    {0x05, "HANGUP"},  {0x06, "REJECT"},  {0x07, "ACCEPT"},   {0x08, "AUTHREQ"},
    {0x09, "AUTHREP"}, {0x0A, "INVAL"},   {0x0B, "LAGRQ"},    {0x0C, "LAGRP"},
    {0x0D, "REGREQ"},  {0x0E, "REGAUTH"}, {0x0F, "REGACK"},   {0x10, "REGREJ"},
    {0x11, "REGREL"},  {0x12, "VNAK"},    {0x13, "DPREQ"},    {0x14, "DPREP"},
    {0x15, "DIAL"},    {0x16, "TXREQ"},   {0x17, "TXCNT"},    {0x18, "TXACC"},
    {0x19, "TXREADY"}, {0x1A, "TXREL"},   {0x1B, "TXREJ"},    {0x1C, "QUELCH"},
    {0x1D, "UNQUELCH"}, {0x1E, "POKE"},   {0x20, "MWI"},      {0x21, "UNSUPPORT"},
    {0x22, "TRANSFER"},
};

constexpr Name CONTROL_COMMANDS[] = {
    {0x01, "HANGUP"},       {0x03, "RINGING"},      {0x04, "ANSWER"},
    {0x05, "BUSY"},         {0x08, "CONGESTION"},   {0x0B, "FLASH"},
    {0x0D, "OPTION"},       {0x0E, "KEY_RADIO"},    {0x0F, "UNKEY_RADIO"},
    {0x10, "CALL_PROGRESS"}, {0x11, "CALL_PROCEEDING"}, {0x12, "HOLD"},
    {0x13, "UNHOLD"},
};

// The ids have gaps, such as 0x2C, so tables are searched by value and not indexed.
constexpr Name ELEMENTS[] = {
    {0x01, "CALLED_NUMBER"}, {0x02, "CALLING_NUMBER"}, {0x03, "CALLING_ANI"},
    {0x04, "CALLING_NAME"},  {0x05, "CALLED_CONTEXT"}, {0x06, "USERNAME"},
    {0x07, "PASSWORD"},      {0x08, "CAPABILITY"},     {0x09, "FORMAT"},
    {0x0A, "LANGUAGE"},      {0x0B, "VERSION"},        {0x0C, "ADSICPE"},
    {0x0D, "DNID"},          {0x0E, "AUTHMETHODS"},    {0x0F, "CHALLENGE"},
    {0x10, "MD5_RESULT"},    {0x11, "RSA_RESULT"},     {0x12, "APPARENT_ADDR"},
    {0x13, "REFRESH"},       {0x14, "DPSTATUS"},       {0x15, "CALLNO"},
    {0x16, "CAUSE"},         {0x17, "IAX_UNKNOWN"},    {0x18, "MSGCOUNT"},
    {0x19, "AUTOANSWER"},    {0x1A, "MUSICONHOLD"},    {0x1B, "TRANSFERID"},
    {0x1C, "RDNIS"},         {0x1F, "DATETIME"},       {0x26, "CALLINGPRES"},
    {0x27, "CALLINGTON"},    {0x28, "CALLINGTNS"},     {0x29, "SAMPLINGRATE"},
    {0x2A, "CAUSECODE"},     {0x2B, "ENCRYPTION"},     {0x2D, "CODEC_PREFS"},
    {0x2E, "RR_JITTER"},     {0x2F, "RR_LOSS"},        {0x30, "RR_PKTS"},
    {0x31, "RR_DELAY"},      {0x32, "RR_DROPPED"},     {0x33, "RR_OOO"},
};

// N is deduced from the array, so a table can grow without a count or an end marker to keep in
// step. Should a value stand twice, the first row wins.
template <std::size_t N>
const char* Lookup(const Name (&table)[N], uint32_t value) {
  for (const auto& entry : table)
    if (entry.value == value) return entry.name;
  return nullptr;
}

}  // namespace

const char* FrameTypeName(uint8_t type) { return Lookup(FRAME_TYPES, type); }
const char* IaxCommandName(uint32_t subclass) { return Lookup(IAX_COMMANDS, subclass); }
const char* ControlCommandName(uint32_t subclass) { return Lookup(CONTROL_COMMANDS, subclass); }
const char* ElementName(uint8_t id) { return Lookup(ELEMENTS, id); }

std::string Describe(const FullFrame& frame) {
  const char* type = FrameTypeName(frame.type);
  // Type 0x0B has no row and gives "type11".
  std::string line = type ? type : "type" + std::to_string(frame.type);
  const char* subclass = nullptr;
  // The frame type must choose the table, because the same number means different things: 5 is
  // HANGUP under IAX but BUSY under CONTROL. Other types leave subclass null, so a voice frame in
  // FORMAT_SLINEAR reads "VOICE 64".
  if (frame.type == static_cast<uint8_t>(FrameType::IAX)) subclass = IaxCommandName(frame.subclass);
  if (frame.type == static_cast<uint8_t>(FrameType::CONTROL))
    subclass = ControlCommandName(frame.subclass);
  line += ' ';
  line += subclass ? subclass : std::to_string(frame.subclass);
  // The first frame of a call might read "IAX NEW src=1 dst=0 ts=3 o=0 i=0". The payload is left
  // out, so authentication elements carried there do not show in the line.
  line += " src=" + std::to_string(frame.source_call) + " dst=" + std::to_string(frame.dest_call) +
          " ts=" + std::to_string(frame.timestamp) + " o=" + std::to_string(frame.oseqno) +
          " i=" + std::to_string(frame.iseqno);
  if (frame.retransmitted) line += " R";
  return line;
}

}  // namespace qxfax::iax2
