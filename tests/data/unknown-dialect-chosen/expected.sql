INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('1473332', '6883330', 22491609, '0', '', '1')
INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, Eingestellt, Homepage, lat, lon) VALUES ('0', '52,3', '13,15', '', 'Traditional Cache', '', 'http://www.geocaching.com/seek/cache_details.aspx?wp=X1&Submit6=Find', 'N', 'E')
