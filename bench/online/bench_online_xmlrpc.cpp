// Reading a getInitData-sized reply (a 400 KB blob, about 0.55 MB of XML as
// the service writes it) against Python's xmlrpc.client.loads and a bare
// expat pass; base64 decoding against OpenSSL; writing a request with a
// 384-byte blob.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "online/document/session_calls.h"
#include "online/rpc/base64.h"
#include "online/rpc/xml_codec.h"

namespace {

// One generated blob feeds the reading rows, either wrapped as a complete XML reply or as bare
// base64 text. Both texts are built once and fetched before each timed loop, so their construction
// is not measured. Rows that read the same text report throughput over that text's length, which
// makes their rates directly comparable. The Python row differs in that a child process does the
// timing and the row only repeats its figure. The request-writing row uses a small buffer of its
// own.
constexpr std::size_t kBlobSize = 400 * 1024;

// A xorshift generator with a fixed seed, so every run parses the same bytes. The seed must not be
// 0, since the shifts and XORs would then give 0 forever.
std::vector<uint8_t> Blob() {
  std::vector<uint8_t> blob(kBlobSize);
  uint32_t x = 2463534242u;
  for (auto& b : blob) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return blob;
}

// The reply as Python's xmlrpc.client.dumps writes it: a line feed after
// most elements and base64 in lines of 76 characters.
const std::string& Reply() {
  static const std::string reply = [] {
    const auto blob = Blob();
    const std::string coded = online::rpc::Base64Encode(blob.data(), blob.size());
    std::string lines;
    // Padded base64 of 409600 bytes has 546136 characters, which is exactly 7186 lines of 76, or
    // 553322 characters with the line feeds. For another blob size substr simply shortens the last
    // line.
    for (std::size_t i = 0; i < coded.size(); i += 76) lines += coded.substr(i, 76) + "\n";
    std::string xml = "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><struct>\n";
    for (const char* name : {"rt", "sz", "po", "cd"}) {
      xml += std::string("<member>\n<name>") + name + "</name>\n<value><int>0</int></value>\n</member>\n";
    }
    xml += "<member>\n<name>dt</name>\n<value><base64>\n" + lines + "</base64></value>\n</member>\n";
    xml += "<member>\n<name>ls</name>\n<value><base64>\n</base64></value>\n</member>\n";
    xml += "</struct></value>\n</param>\n</params>\n</methodResponse>\n";
    return xml;
  }();
  return reply;
}

const std::string& Coded() {
  static const std::string coded = [] {
    const auto blob = Blob();
    return online::rpc::Base64Encode(blob.data(), blob.size());
  }();
  return coded;
}

void ParseOurs(benchmark::State& state) {
  const std::string& xml = Reply();
  for (auto _ : state) {
    // The response and the record are created anew in each iteration, so their allocation and
    // release are part of the time.
    online::rpc::Response r;
    if (!online::rpc::ReadMethodResponse(xml, &r)) state.SkipWithError("invalid");
    online::CNetAppRPCData record;
    // The size check shows that the base64 was decoded in full and not merely that the XML was
    // read.
    if (!record.Read(r.value) || record.dt.size() != kBlobSize) state.SkipWithError("decode");
    benchmark::DoNotOptimize(record.dt.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void ParseExpat(benchmark::State& state) {
  const std::string& xml = Reply();
  for (auto _ : state) {
    // An expat parser takes one document, hence a new one for each pass. No handlers are set, so
    // this covers tokenising and well-formedness only, without base64 decoding or building values.
    XML_Parser p = XML_ParserCreate(nullptr);
    if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("xml");
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// Seconds per loads() of the reply, measured by a Python child.
double PythonSecondsPerLoad() {
  static const double seconds = [] {
    // Must be a writable array, because mkstemp replaces the X characters in place and the command
    // below uses the resulting name.
    char path[] = "/tmp/bench_xmlrpc_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1.0;
    FILE* f = fdopen(fd, "wb");
    std::fwrite(Reply().data(), 1, Reply().size(), f);
    std::fclose(f);
    // The script loads the reply once before starting its clock, so first-call costs stay out, and
    // then prints the mean of 20 loads.
    const std::string command = std::string(
                                    "python3 -c \"import sys,time,xmlrpc.client as x;d=open(sys.argv[1],'rb').read();"
                                    "x.loads(d,use_builtin_types=True);n=20;t=time.perf_counter();"
                                    "[x.loads(d,use_builtin_types=True) for _ in range(n)];"
                                    "print((time.perf_counter()-t)/n)\" ") +
                                path;
    double result = -1.0;
    if (FILE* p = popen(command.c_str(), "r")) {
      // Without python3, or if the script fails, no number arrives and the result stays -1, which
      // ParsePython turns into a skipped row.
      if (std::fscanf(p, "%lf", &result) != 1) result = -1.0;
      pclose(p);
    }
    // Has to come after pclose, which waits for the child that reads the file.
    std::remove(path);
    return result;
  }();
  return seconds;
}

void ParsePython(benchmark::State& state) {
  const double seconds = PythonSecondsPerLoad();
  if (seconds <= 0) {
    state.SkipWithError("python3 did not answer");
    return;
  }
  // Nothing is parsed here: each iteration reports the same stored mean.
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Reply().size()));
}

void Base64Ours(benchmark::State& state) {
  const std::string& coded = Coded();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // clear() keeps the vector's capacity, so later iterations can reuse the storage, as the
    // OpenSSL row does with its fixed buffer.
    out.clear();
    if (!online::rpc::Base64Decode(coded, &out)) state.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coded.size()));
}

void Base64OpenSsl(benchmark::State& state) {
  const std::string& coded = Coded();
  // EVP_DecodeBlock writes 3 bytes for every 4 characters and counts padding as zero bytes. The
  // 546136 characters give 409602 bytes, 2 more than the blob, so the buffer is sized from the
  // text and not from kBlobSize.
  std::vector<uint8_t> out(coded.size() / 4 * 3 + 3);
  for (auto _ : state) {
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(coded.data()),
                                  static_cast<int>(coded.size()));
    if (n < 0) state.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coded.size()));
}

// The buffer is filled once outside the loop. Building the value, encoding it and writing the XML
// are all timed.
void WriteRequest384(benchmark::State& state) {
  std::vector<uint8_t> dt(384, 0x5A);
  for (auto _ : state) {
    online::rpc::Value v = online::rpc::Value::Struct();
    v.AddBase64("dt", dt.data(), dt.size());
    const std::string xml = online::rpc::WriteMethodCall("orvex.UploadConnectInfo", v);
    benchmark::DoNotOptimize(xml.data());
  }
}

}  // namespace

BENCHMARK(ParseOurs)->Name("XmlRpcParse/init_data/ours")->Unit(benchmark::kMicrosecond);
// Manual time is required here, as the row takes its time from SetIterationTime and its own loop
// does no work.
BENCHMARK(ParsePython)
    ->Name("XmlRpcParse/init_data/anchor:python_xmlrpc")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseExpat)->Name("XmlRpcParse/init_data/anchor:expat")->Unit(benchmark::kMicrosecond);
BENCHMARK(Base64Ours)->Name("Base64Decode/init_data/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Base64OpenSsl)->Name("Base64Decode/init_data/anchor:openssl")->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteRequest384)->Name("WriteRequest384/ours")->Unit(benchmark::kMicrosecond);
