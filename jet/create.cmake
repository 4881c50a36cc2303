# New databases, new tables and database passwords: the TDEF encoder, the
# creator of empty databases and the DDL statements. Part of the jet library.
target_sources(jet PRIVATE
  src/tdef_writer.cc
  src/creator.cc
)
