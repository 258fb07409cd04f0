// The whole public interface of TvnIOu: both data streams, the four exceptions and the two
// identifier classes that the streams read and write.
#pragma once

#include <tarvon/TvnException.h>
#include <tarvon/io/DataInputStream.h>
#include <tarvon/io/DataOutputStream.h>
#include <tarvon/io/EOFException.h>
#include <tarvon/io/IOException.h>
#include <tarvon/io/UTFDataFormatException.h>
#include <tarvon/utility/UID.h>
#include <tarvon/utility/UUID.h>
