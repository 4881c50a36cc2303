INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('1473332', '6883330', 22491609, '', 'Am Teich', '1')
INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, Eingestellt, Homepage, lat, lon) VALUES ('', '52,3', '13,15', 'Am Teich', 'Traditional Cache', '', '15.06.2008', 'http://www.opencaching.de/viewcache.php?cacheid=', 'N', 'E')
